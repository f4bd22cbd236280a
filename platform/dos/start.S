/* Start-up of a DOS program: memory test, for UNSEAL.EXE the check that its
 * file is whole, processor test, the payload area moved to its place,
 * segments, stack, BSS, then dos_main (runtime.cpp).
 *
 * At entry DS = ES = the PSP, CS = the near segment, SS:SP as the MZ header
 * set them: the top of the near stack, or for a program whose payload area
 * is moved (tools/mzexe/mzexe.py) the top of the PSP, which lies apart from
 * every byte that the move reads or writes.
 *
 * DOS_PAYLOAD_PROGRAM is defined for UNSEAL.EXE (CMakeLists.txt): its file
 * ends in the payload area, and it starts on the PSP's stack. */

/* The paragraphs of the MZ header that mzexe.py writes (it reads this). */
    .globl  mz_header_paragraphs
    .set    mz_header_paragraphs, 2
/* Where the file check reads the header: PSP:5Ch, the first FCB, which the
   programs never use. */
    .set    file_header, 0x5c

    .section .start, "ax"
    .code16
    .arch   i8086                   /* until the processor test has passed */
    .globl _start
_start:
    /* The memory test comes first and touches no stack, as the header's
       stack may lie past what DOS gave a damaged file. PSP:2 is the
       paragraph past the program's memory block; the program needs
       near_memory_paragraphs from CS on, which is not always as far from
       the PSP: DOS loads a file that asks for no memory beyond it at the
       block's top. The test's 16 bytes are counted: see below. */
    mov     2, %bx
    mov     %cs, %ax
    sub     %ax, %bx
    jb      .Lno_memory
    cmp     $near_memory_paragraphs, %bx
    jb      .Lno_memory

#ifdef DOS_PAYLOAD_PROGRAM
    /* The file must be as long as its header says. DOS gives the memory by
       the header but loads only what the file holds, and leaves the rest
       as it was, possibly the bytes of an earlier run of the same program:
       only the file's length tells a file cut short (an interrupted
       download). DOS 3 and later put the program's path after the strings
       of its environment: their ending 0, a word, the path.
       The header's size must be the one linked for, as another shifts the
       load image. With one paragraph more, DOS starts the program at the
       image's byte 16, where this check begins. With one less, it starts
       at the header's last paragraph, whose e_sp, zeros and e_lfarlc run
       as adds of AL to memory (AL is 0 unless the first argument names a
       drive that does not exist), then all of this 16 bytes up. The check
       works so from either place: it uses no address in its own code but
       its message's, which a call gives. */
    .org    _start + 16, 0x90
    cld
    mov     0x2c, %es               /* the environment */
    mov     $0x3d00, %ax            /* AL 0 for the scan; open, read only */
    xor     %di, %di
    jmp     2f
1:  scasb
    jne     1b                      /* to the end of a string */
2:  scasb
    jne     1b                      /* the next string, or the 0 that ends them */
    scasw                           /* the word before the path */
    push    %ds
    push    %es
    pop     %ds
    mov     %di, %dx
    int     $0x21
    pop     %ds
    jc      .Ldamaged
    xchg    %ax, %bx
    /* The header's first 10 bytes. What a short read leaves of the FCB
       there is a file name, which matches no e_cparhdr. */
    mov     $0x3f, %ah
    mov     $file_header, %dx
    mov     $10, %cx
    int     $0x21
    jc      .Ldamaged
    mov     $0x4202, %ax            /* the file's length, in DX:AX */
    xor     %cx, %cx
    cwd
    int     $0x21
    xchg    %ax, %si
    mov     %dx, %di
    mov     $0x3e, %ah
    int     $0x21
    cmpw    $mz_header_paragraphs, file_header + 8
    jne     .Ldamaged
    /* The load end: e_cp pages of 512 bytes, the last one e_cblp bytes
       long unless e_cblp is 0. */
    mov     file_header + 4, %ax
    mov     file_header + 2, %cx
    jcxz    3f
    dec     %ax
3:  mov     $512, %bx
    mul     %bx
    add     %cx, %ax
    adc     $0, %dx
    sub     %ax, %si
    sbb     %dx, %di
    jae     .Lwhole
    jmp     .Ldamaged
#else
    jmp     .Lwhole
#endif

.Lno_memory:
#ifndef DOS_PAYLOAD_PROGRAM
    /* A stack that DOS surely gave: the top of the PSP. (UNSEAL.EXE
       starts on one in the 256 bytes below its image, inside its block.) */
    mov     %ds, %ax
    cli
    mov     %ax, %ss
    mov     $0x100, %sp
    sti
#endif
    mov     $no_memory_message, %dx
    jmp     .Lrefuse
.Lold_cpu:
    mov     $old_cpu_message, %dx
    jmp     .Lrefuse
#ifdef DOS_PAYLOAD_PROGRAM
.Lrefuse_with_message_after_call:
    pop     %dx
#endif
.Lrefuse:
    push    %cs
    pop     %ds
    mov     $0x09, %ah
    int     $0x21
    mov     $0x4C01, %ax
    int     $0x21
#ifdef DOS_PAYLOAD_PROGRAM
    /* Last, so that a file cut inside the message still ends. */
.Ldamaged:
    call    .Lrefuse_with_message_after_call
    .ascii  "This program's file is damaged or cut short.\r\n$"
#endif

.Lwhole:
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
    .arch   generic32
#ifdef DOS_PAYLOAD_PROGRAM
    mov     %cs, %bx
    sub     $near_paragraphs, %bx   /* the load segment */
    call    move_payload_area
    jc      .Lno_memory
#endif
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

old_cpu_message:
    .ascii  "This program needs an 80386 or later processor.\r\n$"
no_memory_message:
    .ascii  "Not enough memory for this program, or its file is damaged.\r\n$"

    .data
    .globl dos_psp_segment, far_table_base
dos_psp_segment:    .word 0
far_table_base:     .word 0

    .section .note.GNU-stack,"",@progbits
