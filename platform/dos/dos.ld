/* Layout of a DOS program's load image (see docs/ARCHITECTURE.md).
 *
 * The near segment holds code, read-only data, data, BSS and the stack; CS,
 * DS, ES and SS all point at it, so its addresses start at 0 and it must stay
 * under 64 KiB. The far tables lie outside it in paragraph-aligned places of
 * their own: the full-width font before it, the payload area after it, as
 * the last thing of the image so that seal can cut the image's unused room.
 * A far table's address is its place in the load image plus 1 MiB, which
 * keeps it apart from every near address; far_table_base undoes that.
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

    /* The payload area, on a paragraph of its own and last in the image. */
    tail_base = ALIGN(near_base + near_end, 16);
    .far_tail (far_mark + tail_base) : AT(tail_base)
    {
        *payload_area.cpp.obj(.data .data.*)
    }
    image_end = (SIZEOF(.far_tail) > 0) ? tail_base + SIZEOF(.far_tail) : near_base + data_end;
    memory_end = (SIZEOF(.far_tail) > 0) ? image_end : near_base + near_end;

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors) *(.group) }
}
