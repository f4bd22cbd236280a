// Patching a Windows unseal (a PE executable). Its payload area is a
// record in its data, the signature and the image's length, and the image
// follows the program as an overlay: the bytes from where its headers and
// sections end in the file, which the loader never maps and the program
// reads from its own file. Sealing writes the length, appends the image and
// computes the header's checksum over the whole file again; no section
// changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/stub_kind.h"

// True when file is an MZ program whose word at 0x3C points to a "PE\0\0"
// header.
bool is_windows_program(std::span<const uint8_t> file);

// Where the program's headers and sections end in file, as the Windows
// unseal reckons it (the end of its headers, or of the last section's raw
// data): where its image starts. Nothing for headers that file does not hold.
std::optional<size_t> pe_program_end(std::span<const uint8_t> file);

// The PE checksum of file: its 16-bit words added with their carries, the
// four bytes at field counted as zero, plus the file's size.
uint32_t pe_checksum(std::span<const uint8_t> file, size_t field);

// The entry's parts (stub_kind.h). A PE program looks whole when its
// headers and sections fit the file; its area is in place when the record
// lies in a section's data, ahead of the program's end, where the image
// starts. The patch (the record's length written, the checksum left zero,
// the image after the program), the fields that sealing writes (the
// checksum), the checksum that it writes last, where the image starts, and
// a stub rebuilt from its program part, which cannot be: the part stops at
// the record, in the middle of the program.
bool pe_looks_whole(std::span<const uint8_t> file);
bool pe_area_in_place(std::span<const uint8_t> file, size_t area, size_t image_length);
PatchedAround patch_pe_stub_around(std::span<const uint8_t> stub, size_t image_size);
std::vector<SealedField> pe_sealed_fields(std::span<const uint8_t> file, size_t area, size_t limit);
std::optional<FileChecksum> pe_file_checksum(std::span<const uint8_t> file);
size_t pe_image_at(std::span<const uint8_t> file, size_t area);
std::vector<uint8_t> rebuilt_pe_stub(std::vector<uint8_t> part, const StubRecord& record);
