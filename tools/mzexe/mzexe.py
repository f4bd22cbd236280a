#!/usr/bin/env python3
"""Writes a DOS MZ executable from a linked program.

mzexe.py IMAGE SYMBOLS OUTPUT

IMAGE is the load image (objcopy -O binary of the linked ELF file), SYMBOLS
the `nm -P` listing of that file, which gives the symbols the linker script
defines: near_paragraphs (where the near segment starts in the image),
_start, stack_top and memory_end (the bytes of memory the program uses from
the image's start). The header has no relocations: the start-up code finds
its segments from CS. It asks for exactly the memory the program needs
beyond the image; e_maxalloc is never 0, which would load the program at the
top of memory with all of it.
"""
import struct
import sys

HEADER_SIZE = 32  # the 28 bytes of fields, padded to two paragraphs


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


def mz_header(image_size, near_paragraphs, entry, stack_top, memory_end):
    file_size = HEADER_SIZE + image_size
    extra = max(0, paragraphs(memory_end) - paragraphs(image_size))
    return struct.pack(
        "<2s13H",
        b"MZ",
        file_size % 512,  # e_cblp: bytes in the last page
        (file_size + 511) // 512,  # e_cp: pages of the file
        0,  # e_crlc: relocations
        HEADER_SIZE // 16,  # e_cparhdr
        extra,  # e_minalloc
        max(extra, 1),  # e_maxalloc
        near_paragraphs,  # e_ss
        stack_top & 0xFFFF,  # e_sp
        0,  # e_csum
        entry,  # e_ip
        near_paragraphs,  # e_cs
        0x1C,  # e_lfarlc
        0,  # e_ovno
    ).ljust(HEADER_SIZE, b"\0")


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
    except KeyError as missing:
        sys.exit(f"mzexe.py: {symbols_path} lacks the symbol {missing}")
    if entry > 0xFFFF or stack_top > 0x10000:
        sys.exit("mzexe.py: the entry or the stack lies outside the near segment")
    if len(image) + HEADER_SIZE > 0xFFFF * 512:
        sys.exit("mzexe.py: the image is too large for an MZ file")
    header = mz_header(len(image), near_paragraphs, entry, stack_top, memory_end)
    with open(output_path, "wb") as f:
        f.write(header + image)


if __name__ == "__main__":
    main()
