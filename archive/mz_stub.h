// Patching a DOS unseal (an MZ executable). Its file stores the payload area
// right after the program's code and data, as the last thing of the load
// image, and its start-up code moves the area up to its place in memory,
// past the BSS and the stack. So a self-extractor stores only the used part
// of the area: the file ends after the image, and the header asks DOS to
// allocate the paragraphs cut off at load time instead. An image larger than
// the area's built room makes the file longer, and the header asks for as
// many paragraphs more in memory: the area's room is then the image.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "archive/stub_kind.h"

// The MZ header's fields that the patch reads or changes.
struct MzHeader {
    uint16_t last_page_bytes; // bytes used in the last 512-byte page, 0 for all
    uint16_t pages;           // 512-byte pages of the file that DOS loads
    uint16_t relocations;
    uint16_t header_paragraphs;
    uint16_t min_extra_paragraphs;
    uint16_t max_extra_paragraphs;
    uint16_t relocation_table;
};

inline constexpr size_t mz_header_size = 28;

// The fields of a file of at least mz_header_size bytes.
MzHeader read_mz_header(std::span<const uint8_t> file);

// The file offset where DOS stops loading: the end of the last page.
uint32_t mz_load_end(const MzHeader& header);

// Where a DOS unseal's payload area lies in its file. DOS loads the bytes
// from image_start to load_end (the header's sizes) and the start-up code
// takes the area from there: its signature, the image length, and as many
// image bytes as the length gives; a byte past load_end is not in the
// program's memory as loaded.
struct MzPayloadPlace {
    MzHeader header;
    uint32_t image_start; // the header's size: where the load image starts
    uint32_t load_end;
    size_t area;   // the signature's offset
    uint32_t room; // the area's room: the built one, or the larger image recorded
};

// Finds the area of file by the MZ layout: the header's load image, which
// the file must hold in full, ending with the area, the signature occurring
// once. Refuses a malformed header, a file shorter than its load image, and
// an area that is not the last thing of the load image; the file may go on
// after the load image.
MzPayloadPlace locate_mz_payload_area(std::span<const uint8_t> file);

// A copy of the DOS stub with image (at most dos_largest_image bytes,
// checked by the caller) in its payload area, cut after the image, with the
// sizes of the header patched to match and the paragraphs cut (or, for an
// image past the stub's room, the paragraphs added less those the room
// grows by) taken from both the minimum and the maximum allocation. Refuses a malformed header, a load image that
// the file does not hold or that is followed by other data, an area that is
// not the last thing of the load image, a relocation inside the area, and an
// allocation that would not fit the header's fields.
std::vector<uint8_t> patch_mz_stub(std::span<const uint8_t> stub, std::span<const uint8_t> image);

// True when the payload area at area_offset, holding image_length bytes of
// image, is where a DOS unseal reads it: the last thing of the load image,
// which ends after the image (a cut self-extractor) or after the whole area
// and its padding to a paragraph. Bytes after the load image are never
// loaded.
bool mz_area_in_place(std::span<const uint8_t> file, size_t area_offset, size_t image_length);

// The entry's parts (stub_kind.h). An MZ program is a DOS one unless its
// header points to a Windows program's PE header; one without a payload
// area looks whole when its header's sizes fit the file. The patch, the
// header's fields that sealing writes (the load image's end and the
// allocation), the values of them that a record keeps, and a stub rebuilt
// from its program part and a record.
bool is_dos_program(std::span<const uint8_t> file);
bool mz_looks_whole(std::span<const uint8_t> file);
PatchedAround patch_mz_stub_around(std::span<const uint8_t> stub, size_t image_size);
std::vector<SealedField> mz_sealed_fields(std::span<const uint8_t> file, size_t area, size_t limit);
void mz_record_values(std::span<const uint8_t> stub, StubRecord& record);
std::vector<uint8_t> rebuilt_mz_stub(std::vector<uint8_t> part, const StubRecord& record);
