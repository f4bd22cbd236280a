/* Layout of a DOS program's load image (see docs/ARCHITECTURE.md).
 *
 * The near segment holds code, read-only data, data, BSS and the stack; CS,
 * DS, ES and SS all point at it, so its addresses start at 0 and it must stay
 * under 64 KiB. The far tables lie outside it in paragraph-aligned places of
 * their own: the full-width font before it, the payload area after it.
 * A far table's address is its place in memory plus 1 MiB, which keeps it
 * apart from every near address; far_table_base undoes that.
 *
 * The file stores nothing that starts as zero. The BSS and the stack are not
 * in it, and the payload area is stored right after the data (tail_file),
 * where its used part ends the file; start.S moves it up to its place after
 * the stack (tail_memory) before it clears the BSS. So the area is the last
 * thing of the load image, and seal can cut a self-extractor after its
 * image.
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

far_mark = 0x100000;

SECTIONS
{
    .far_head far_mark : AT(0)
    {
        *(.rodata.FullWidthFont)
        . = ALIGN(16);
    }
    near_base = ALIGN(LOADADDR(.far_head) + SIZEOF(.far_head), 16);
    near_paragraphs = near_base >> 4;

    .text 0 : AT(near_base)
    {
        *(.start)
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data :
    {
        . = ALIGN(4);
        init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array .ctors))
        init_array_end = .;
        *(EXCLUDE_FILE(*payload_area.cpp.obj) .data EXCLUDE_FILE(*payload_area.cpp.obj) .data.*)
        data_end = .;
    }
    .bss (NOLOAD) :
    {
        . = ALIGN(4);
        bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        bss_end = .;
    }
    .stack (NOLOAD) :
    {
        . += stack_size;
        stack_top = .;
    }
    near_end = .;
    ASSERT(near_end <= 0x10000, "the near segment (code, data, BSS, stack) exceeds 64 KiB")

    /* The payload area: in memory on a paragraph of its own after the
       stack, in the file on the paragraph after the data. */
    tail_memory = ALIGN(near_base + near_end, 16);
    tail_file = ALIGN(near_base + data_end, 16);
    .far_tail (far_mark + tail_memory) : AT(tail_file)
    {
        *payload_area.cpp.obj(.data .data.*)
    }
    tail_size = SIZEOF(.far_tail);
    tail_memory_paragraphs = tail_memory >> 4;
    tail_file_paragraphs = tail_file >> 4;
    image_end = (tail_size > 0) ? tail_file + tail_size : near_base + data_end;
    memory_end = (tail_size > 0) ? tail_memory + tail_size : near_base + near_end;
    memory_paragraphs = (memory_end + 15) >> 4;
    near_memory_paragraphs = memory_paragraphs - near_paragraphs;
    /* UNSEAL.EXE with its largest image must run when DOS has 560 KiB
       free: the PSP, all up to the area, the area's head and the image. */
    PROVIDE(dos_largest_image = 0);
    ASSERT(0x100 + tail_memory + 20 + dos_largest_image <= 560 * 1024,
           "the largest DOS image leaves UNSEAL.EXE too little room in 560 KiB")

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors) *(.group) }
}
