// A self-extractor made from an ELF unseal ends right after its image. The
// payload area of the static unseal is the last thing its writable segment
// holds in the file, so the room the image leaves unused need not be stored:
// the segment's file size is cut after the image and its memory size kept,
// and the loader fills the rest of the area with zeros, as it does for
// uninitialised data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "archive/stub_kind.h"

// True when program starts like an ELF file.
bool is_elf_stub(std::span<const uint8_t> program);

// True when program's payload area, at area_offset, is all of a loadable
// segment of its own: an image of any size goes there.
bool elf_area_has_own_segment(std::span<const uint8_t> program, size_t area_offset);

// Cuts program, a patched stub whose payload area starts at area_offset and
// holds image_length bytes of image, after the image: the segment's file size
// (and the memory size of a segment of the area's own) is lowered and the
// section headers, which lie past the cut, are dropped.
// A program laid out otherwise (a 32-bit or big-endian file, the area not at
// the end of its segment's file part, anything else stored after it) is left
// whole, which works as well and only is larger.
void cut_elf_after_image(std::vector<uint8_t>& program, size_t area_offset, size_t image_length);

// The same for a program of which only the start, up to at least the end of
// its area's header, is at hand, program_size bytes in all: the fields are
// set there, and the size to cut it to is returned (0 when it stays whole).
size_t cut_elf_fields(std::vector<uint8_t>& program_start, size_t program_size, size_t area_offset,
                      size_t image_length);

// True when the payload area at area_offset, holding image_length bytes of
// image, is where an ELF unseal reads it: the last thing of the file part of
// the program's only writable loadable segment, or all of a writable segment
// of its own that follows the program's one other writable segment in the
// file and in memory; a file part that ends after the image (a cut
// self-extractor) or after the whole area, with memory for all of it. Bytes
// elsewhere, as in the padding between segments, never reach it.
bool elf_area_in_place(std::span<const uint8_t> program, size_t area_offset, size_t image_length);

// The entry's parts (stub_kind.h): the patch, cut after the image; the
// fields that sealing writes (the section header fields, the file size of
// the segment that holds the area, and the memory size of an area's own
// segment); a stub rebuilt from its program part.
PatchedAround patch_elf_stub_around(std::span<const uint8_t> stub, size_t image_size);
std::vector<SealedField> elf_sealed_fields(std::span<const uint8_t> file, size_t area, size_t limit);
std::vector<uint8_t> rebuilt_elf_stub(std::vector<uint8_t> part, const StubRecord& record);
