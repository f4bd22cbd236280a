#!/usr/bin/env python3
"""Writes a DOS MZ executable from a linked program.

mzexe.py IMAGE SYMBOLS OUTPUT

IMAGE is the load image (objcopy -O binary of the linked ELF file), SYMBOLS
the `nm -P` listing of that file, which gives the symbols the linker script
defines: near_paragraphs (where the near segment starts in the image),
_start, stack_top, memory_end (the bytes of memory the program uses from the
image's start), tail_file and tail_size (where the payload area lies in the
image and its size, 0 for a program without one), and mz_header_paragraphs,
the header's size that start.S checks its file against.

The file stores nothing that starts as zero: the payload area ends the
image, and the room after its recorded image is cut off, as seal cuts a
self-extractor. The header has no relocations: the start-up code finds its
segments from CS. It asks for exactly the memory the program needs beyond
the file; e_maxalloc is never 0, which would load the program at the top of
memory with all of it. A program with a payload area starts on a stack at
the top of its PSP (e_ss 0xFFF0: 16 paragraphs below the load image): as
loaded, the area lies where the BSS and the near stack will be, until the
start-up code has moved it up to its place.
"""
import struct
import sys

FIELDS_SIZE = 28
AREA_HEAD = 20  # the payload area's signature and image length
AREA_ROOM = 65535
PSP_SEGMENT = 0xFFF0  # relative to the load image, as e_ss is
PSP_STACK_TOP = 0x100


def read_symbols(path):
    symbols = {}
    with open(path) as listing:
        for line in listing:
            fields = line.split()
            if len(fields) >= 3:
                symbols[fields[0]] = int(fields[2], 16)
    return symbols


def paragraphs(size):
    return (size + 15) // 16


def used_image(image, tail_file, tail_size):
    """The image up to the end of the payload area's recorded image."""
    if tail_size == 0:
        return image
    if len(image) != tail_file + tail_size or tail_size != AREA_HEAD + AREA_ROOM:
        sys.exit("mzexe.py: the payload area is not the whole end of the image")
    length = int.from_bytes(image[tail_file + 16:tail_file + AREA_HEAD], "little")
    end = tail_file + AREA_HEAD + min(length, AREA_ROOM)
    if any(image[end:]):
        sys.exit("mzexe.py: the payload area's room after its image is not zero")
    return image[:end]


def mz_header(header_size, image_size, near_paragraphs, entry, stack, memory_end):
    file_size = header_size + image_size
    extra = max(0, paragraphs(memory_end) - paragraphs(image_size))
    stack_segment, stack_pointer = stack
    return struct.pack(
        "<2s13H",
        b"MZ",
        file_size % 512,  # e_cblp: bytes in the last page
        (file_size + 511) // 512,  # e_cp: pages of the file
        0,  # e_crlc: relocations
        header_size // 16,  # e_cparhdr
        extra,  # e_minalloc
        max(extra, 1),  # e_maxalloc
        stack_segment,  # e_ss
        stack_pointer,  # e_sp
        0,  # e_csum
        entry,  # e_ip
        near_paragraphs,  # e_cs
        0x1C,  # e_lfarlc
        0,  # e_ovno
    ).ljust(header_size, b"\0")


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: mzexe.py IMAGE SYMBOLS OUTPUT")
    image_path, symbols_path, output_path = sys.argv[1:]
    with open(image_path, "rb") as f:
        image = f.read()
    symbols = read_symbols(symbols_path)
    try:
        near_paragraphs = symbols["near_paragraphs"]
        entry = symbols["_start"]
        stack_top = symbols["stack_top"]
        memory_end = symbols["memory_end"]
        tail_file = symbols["tail_file"]
        tail_size = symbols["tail_size"]
        header_size = 16 * symbols["mz_header_paragraphs"]
    except KeyError as missing:
        sys.exit(f"mzexe.py: {symbols_path} lacks the symbol {missing}")
    if entry > 0xFFFF or stack_top > 0x10000:
        sys.exit("mzexe.py: the entry or the stack lies outside the near segment")
    if header_size < FIELDS_SIZE:
        sys.exit("mzexe.py: mz_header_paragraphs leaves no room for the header's fields")
    image = used_image(image, tail_file, tail_size)
    if len(image) + header_size > 0xFFFF * 512:
        sys.exit("mzexe.py: the image is too large for an MZ file")
    stack = (PSP_SEGMENT, PSP_STACK_TOP) if tail_size else (near_paragraphs, stack_top & 0xFFFF)
    header = mz_header(header_size, len(image), near_paragraphs, entry, stack, memory_end)
    with open(output_path, "wb") as f:
        f.write(header + image)


if __name__ == "__main__":
    main()
