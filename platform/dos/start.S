/* Start-up of a DOS program: memory and processor tests, the payload area
 * moved to its place, segments, stack, BSS, then dos_main (runtime.cpp).
 *
 * At entry DS = ES = the PSP, CS = the near segment, SS:SP as the MZ header
 * set them: the top of the near stack, or for a program whose payload area
 * is moved (tools/mzexe/mzexe.py) the top of the PSP, which lies apart from
 * every byte that the move reads or writes. */

    .section .start, "ax"
    .code16
    .weak move_payload_area
    .globl _start
_start:
    /* The memory test comes first and touches no stack, as the header's
       stack may lie past what DOS gave a damaged file. PSP:2 is the
       paragraph past the program's memory block; the program needs
       memory_paragraphs from its load segment on, which is not always 16
       paragraphs above the PSP: DOS loads a file that asks for no memory
       beyond it at the block's top. */
    mov     %cs, %bx
    sub     $near_paragraphs, %bx   /* the load segment */
    mov     2, %ax
    sub     %bx, %ax
    jb      .Lno_memory
    cmp     $memory_paragraphs, %ax
    jb      .Lno_memory

    /* The processor test uses only 8086 instructions. On an 8086 or 80186
       the flags' bits 12-15 always read as 1; on an 80286 in real mode they
       always read as 0; a 386 keeps what was written. */
    pushf
    pop     %ax
    and     $0x0FFF, %ax
    push    %ax
    popf
    pushf
    pop     %ax
    and     $0xF000, %ax
    cmp     $0xF000, %ax
    je      .Lold_cpu
    mov     $0xF000, %ax
    push    %ax
    popf
    pushf
    pop     %ax
    test    $0xF000, %ax
    jz      .Lold_cpu

    /* A 386 or later: 32-bit registers may be used from here on. A
       program with a payload area (payload_move.S) moves it to its place
       before anything is written to the BSS or the near stack over it. */
    mov     $move_payload_area, %ax
    test    %ax, %ax
    jz      .Lmoved
    call    move_payload_area       /* BX: the load segment */
.Lmoved:
    mov     %ds, %bx                /* the PSP */
    mov     %cs, %ax
    cli
    mov     %ax, %ss
    movl    $stack_top, %esp
    sti
    mov     %ax, %ds
    mov     %ax, %es
    mov     %bx, dos_psp_segment
    /* The load segment (less 0x10000, which 16 bits drop): see far_table.h. */
    sub     $near_paragraphs, %ax
    mov     %ax, far_table_base

    cld
    movl    $bss_start, %edi
    movl    $bss_end, %ecx
    subl    %edi, %ecx
    xor     %al, %al
    rep stosb
    /* dos_psp_segment and far_table_base lie in .data, not in the BSS. */

    xorl    %ebp, %ebp
    calll   dos_main
    /* dos_main does not return; should it, end with its status. */
    mov     $0x4C, %ah
    int     $0x21

.Lno_memory:
    /* A stack that DOS surely gave: the top of the PSP. */
    mov     %ds, %ax
    cli
    mov     %ax, %ss
    mov     $0x100, %sp
    sti
    mov     $no_memory_message, %dx
    jmp     .Lrefuse

.Lold_cpu:
    mov     $old_cpu_message, %dx
.Lrefuse:
    push    %cs
    pop     %ds
    mov     $0x09, %ah
    int     $0x21
    mov     $0x4C01, %ax
    int     $0x21

old_cpu_message:
    .ascii  "This program needs an 80386 or later processor.\r\n$"
no_memory_message:
    .ascii  "Not enough memory for this program, or its file is damaged.\r\n$"

    .data
    .globl dos_psp_segment, far_table_base
dos_psp_segment:    .word 0
far_table_base:     .word 0

    .section .note.GNU-stack,"",@progbits
