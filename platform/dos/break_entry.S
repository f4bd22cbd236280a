/* The INT 23h handler (Ctrl-C, Ctrl-Break) of both programs: dos_on_break is
   in viewer_platform.cpp for mojiview, in extractor_platform.cpp for unseal. */

    .section .text.dos_break_entry, "ax"
    .code16
/* INT 23h: saves every register, runs dos_on_break() on a stack of its own
   with DS = ES = SS = the near segment, then puts everything back and goes
   on to the handler that was in place before, so DOS does what it always
   does. A Ctrl-C that DOS finds in a call that dos_on_break() makes is
   ignored (IRET: DOS goes on with the call), so that the clean-up is done
   in full and its stack is not used twice. */
    .globl dos_break_entry
dos_break_entry:
    cmpb    $0, %cs:break_active
    je      1f
    iret
1:  movb    $1, %cs:break_active
    pushal
    push    %ds
    push    %es
    push    %fs
    push    %gs
    mov     %ss, %cs:break_saved_ss
    movl    %esp, %cs:break_saved_esp
    mov     %cs, %ax
    cli
    mov     %ax, %ss
    movl    $break_stack_top, %esp
    sti
    mov     %ax, %ds
    mov     %ax, %es
    cld
    calll   dos_on_break
    cli
    mov     %cs:break_saved_ss, %ss
    movl    %cs:break_saved_esp, %esp
    sti
    pop     %gs
    pop     %fs
    pop     %es
    pop     %ds
    popal
    movb    $0, %cs:break_active
    ljmp    *%cs:dos_previous_break

    .data
    .globl dos_previous_break
dos_previous_break: .long 0
break_active:       .byte 0
break_saved_ss:     .word 0
break_saved_esp:    .long 0

    .bss
    .balign 4
break_stack:
    .skip   512
break_stack_top:

    .section .note.GNU-stack,"",@progbits
