// Making a self-extractor from a built unseal: its payload area is found by
// its signature and filled with a new image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "extractor/payload.h" // dos_largest_image, largest_image

// A copy of stub with image (enciphered, at most largest_image_for(stub)
// bytes) and its length in the payload area, patched as its kind says
// (stub_kind.h), its file checksum, if the kind has one, written last; a
// stub of no kind gets the rest of the area zeroed, as patch_area_around
// does. Refuses a stub in which the signature does not
// occur exactly once or the area does not fit.
std::vector<uint8_t> patch_stub(std::span<const uint8_t> stub, std::span<const uint8_t> image);

// What patch_stub makes of stub with an image of image_size bytes, but for
// the image: the bytes before it and those after it. Nothing else that it
// makes depends on the image's bytes, but for a file checksum, which it
// leaves zero.
struct PatchedAround {
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
};
PatchedAround patch_stub_around(std::span<const uint8_t> stub, size_t image_size);

// The patch of a stub that holds its whole area in its file: the image's
// length written and what the image does not fill of the room zero. An
// image larger than the room goes only where room_grows (when given) says
// the area may grow past it.
PatchedAround patch_area_around(std::span<const uint8_t> stub, size_t image_size,
                                bool (*room_grows)(std::span<const uint8_t> stub, size_t area));

// patch_area_around's two halves: the bytes before the image, with the size
// of those after it, which a kind that cuts its file may never need built;
// and those after it, for the area at area.
std::vector<uint8_t> patch_area_before(std::span<const uint8_t> stub, size_t image_size,
                                       bool (*room_grows)(std::span<const uint8_t> stub, size_t area),
                                       size_t& after_size);
std::vector<uint8_t> patch_area_after(std::span<const uint8_t> stub, size_t area, size_t image_size);

// Where the image of a file whose area is at area starts, as the ELF and
// DOS stubs hold it: right after the area's signature and length.
size_t image_in_area(std::span<const uint8_t> file, size_t area);

// Where the payload area's signature first occurs in bytes at or after
// from; bytes.size() when it does not.
size_t find_signature(std::span<const uint8_t> bytes, size_t from);

// The offset of the payload area's signature, which must occur exactly once.
size_t find_payload_area(std::span<const uint8_t> stub);

// Refuses an image larger than limit, saying by how much.
void check_image_fits(std::span<const uint8_t> image, size_t limit);

// The largest image that stub's kind reads (stub_kind.h).
size_t largest_image_for(std::span<const uint8_t> stub);

// Writes image and its length into the area at offset area of stub, which
// must hold at least the signature, the length and image.
void write_image(std::vector<uint8_t>& stub, size_t area, std::span<const uint8_t> image);
