/* The payload area moved at start-up from where UNSEAL.EXE's file holds it,
 * right after the data, to its place in memory after the stack (dos.ld).
 * The two overlap, the place in memory being the higher, so the move runs
 * block by block from the top down, each block copied downwards.
 *
 * Called by start.S with BX = the load segment and DS = the PSP, before the
 * BSS is cleared and while the stack is the PSP's, which lies apart from
 * both places; keeps DS. Only the head and the recorded length are moved.
 * An image within the area's built room fits the memory that start.S found;
 * a longer one (seal raises the header's allocation for it) must end within
 * the program's memory block, else the move returns with the carry flag set
 * and nothing moved, so a damaged length moves no byte outside the block. */

/* The area's head (extractor/payload.h): a 16-byte signature, the image
   length in four bytes, then at most payload_capacity image bytes. */
#define payload_length_offset 16
#define payload_head_size 20
#define payload_capacity 65535
/* The largest block moved at once, so that offsets stay below 64 KiB. */
#define move_block 0x8000
/* No image reaches 640 KiB; a length from here on is damaged. */
#define conventional_end 0xA0000

    .section .text.payload_move, "ax"
    .code16
    .globl move_payload_area
move_payload_area:
    push    %ds
    mov     %bx, %ax
    add     $tail_file_paragraphs, %ax
    mov     %ax, %fs
    movl    %fs:payload_length_offset, %ecx
    cmpl    $payload_capacity, %ecx
    jbe     1f
    cmpl    $conventional_end, %ecx
    jae     .Lno_room
    movl    %ecx, %eax                  /* the area's end, in paragraphs */
    addl    $payload_head_size + 15, %eax
    shrl    $4, %eax
    add     %bx, %ax
    jc      .Lno_room
    add     $tail_memory_paragraphs, %ax
    jc      .Lno_room
    cmp     2, %ax                      /* PSP:2, the block's end */
    ja      .Lno_room
1:  addl    $payload_head_size, %ecx    /* ECX: the end of what is left */
    std
.Lnext_block:
    movl    %ecx, %edx
    cmpl    $move_block, %edx
    jbe     2f
    movl    $move_block, %edx
2:  subl    %edx, %ecx                  /* ECX: this block's start */
    movl    %ecx, %eax
    shrl    $4, %eax
    add     %bx, %ax                    /* both places lie on paragraphs */
    mov     %ax, %si
    add     $tail_file_paragraphs, %si
    mov     %si, %ds
    add     $tail_memory_paragraphs, %ax
    mov     %ax, %es
    mov     %cx, %si
    and     $15, %si
    add     %dx, %si
    dec     %si                         /* the block's last byte */
    mov     %si, %di
    pushl   %ecx
    mov     %dx, %cx
    rep movsb
    popl    %ecx
    testl   %ecx, %ecx              /* and CF = 0 */
    jnz     .Lnext_block
    cld
    pop     %ds
    ret
.Lno_room:
    stc
    pop     %ds
    ret

    .section .note.GNU-stack,"",@progbits
