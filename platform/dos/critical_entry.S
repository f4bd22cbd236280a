/* mojiview's INT 24h handler (a critical error), see viewer_platform.cpp. */

    .section .text.dos_critical_entry, "ax"
    .code16
/* INT 24h: keeps AH (what the error allows) in dos_critical_error_flags,
   saves every register, runs dos_on_critical_error() on a stack of its own
   with DS = ES = SS = the near segment and puts everything back. Its result
   is the answer for DOS in AL (0 Ignore, 1 Retry, 2 Abort, 3 Fail), or 0FFh:
   then the handler that was in place before answers. */
    .globl dos_critical_entry
dos_critical_entry:
    movb    %ah, %cs:dos_critical_error_flags
    pushal
    push    %ds
    push    %es
    push    %fs
    push    %gs
    mov     %ss, %cs:critical_saved_ss
    movl    %esp, %cs:critical_saved_esp
    mov     %cs, %ax
    cli
    mov     %ax, %ss
    movl    $critical_stack_top, %esp
    sti
    mov     %ax, %ds
    mov     %ax, %es
    cld
    calll   dos_on_critical_error
    movb    %al, %cs:critical_answer
    cli
    mov     %cs:critical_saved_ss, %ss
    movl    %cs:critical_saved_esp, %esp
    sti
    pop     %gs
    pop     %fs
    pop     %es
    pop     %ds
    popal
    cmpb    $0xFF, %cs:critical_answer
    je      1f
    movb    %cs:critical_answer, %al
    iret
1:  ljmp    *%cs:dos_previous_critical_error

    .data
    .globl dos_previous_critical_error, dos_critical_error_flags
dos_previous_critical_error: .long 0
dos_critical_error_flags:    .byte 0
critical_answer:             .byte 0
    .balign 2
critical_saved_ss:           .word 0
critical_saved_esp:          .long 0

    .bss
    .balign 4
critical_stack:
    .skip   512
critical_stack_top:

    .section .note.GNU-stack,"",@progbits
