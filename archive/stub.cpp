#include "archive/stub.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "extractor/payload.h"
#include "archive/little_endian.h"
#include "archive/seal_error.h"
#include "archive/stub_kind.h"

namespace {

void check_size_fits(size_t image_size, size_t limit)
{
    if (image_size > limit) {
        throw SealError("archive image is " + std::to_string(image_size) + " bytes, " +
                        std::to_string(image_size - limit) + " over the " + std::to_string(limit) +
                        "-byte limit");
    }
}

void write_length(std::vector<uint8_t>& stub, size_t area, size_t image_size)
{
    uint8_t* length = &stub[area + offsetof(PayloadArea, length)];
    for (int index = 0; index < 4; ++index) {
        length[index] = static_cast<uint8_t>(image_size >> (8 * index));
    }
}

std::vector<uint8_t> joined(const PatchedAround& around, std::span<const uint8_t> image)
{
    std::vector<uint8_t> result;
    result.reserve(around.before.size() + image.size() + around.after.size());
    result.insert(result.end(), around.before.begin(), around.before.end());
    result.insert(result.end(), image.begin(), image.end());
    result.insert(result.end(), around.after.begin(), around.after.end());
    return result;
}

} // namespace

std::vector<uint8_t> patch_area_before(std::span<const uint8_t> stub, size_t image_size,
                                       bool (*room_grows)(std::span<const uint8_t> stub, size_t area),
                                       size_t& after_size)
{
    size_t area = find_payload_area(stub);
    if (stub.size() - area < sizeof(PayloadArea)) {
        throw SealError("not an unseal stub");
    }
    if (image_size > payload_capacity && (room_grows == nullptr || !room_grows(stub, area))) {
        throw SealError("archive image is " + std::to_string(image_size) + " bytes, " +
                        std::to_string(image_size - payload_capacity) + " over the " +
                        std::to_string(payload_capacity) + "-byte limit of this stub (an unseal of release 1.0)");
    }
    const size_t room_start = area + offsetof(PayloadArea, image);
    std::vector<uint8_t> before(stub.begin(), stub.begin() + static_cast<std::ptrdiff_t>(room_start));
    write_length(before, area, image_size);
    after_size = (image_size < payload_capacity ? payload_capacity - image_size : 0) +
                 (stub.size() - area - sizeof(PayloadArea));
    return before;
}

std::vector<uint8_t> patch_area_after(std::span<const uint8_t> stub, size_t area, size_t image_size)
{
    std::vector<uint8_t> after;
    if (image_size < payload_capacity) {
        after.resize(payload_capacity - image_size, 0);
    }
    // What follows the area in the stub (an ELF stub's section headers,
    // which its cut drops in any case).
    after.insert(after.end(), stub.begin() + static_cast<std::ptrdiff_t>(area + sizeof(PayloadArea)), stub.end());
    return after;
}

PatchedAround patch_area_around(std::span<const uint8_t> stub, size_t image_size,
                                bool (*room_grows)(std::span<const uint8_t> stub, size_t area))
{
    size_t after_size = 0;
    PatchedAround around{patch_area_before(stub, image_size, room_grows, after_size), {}};
    around.after = patch_area_after(stub, around.before.size() - offsetof(PayloadArea, image), image_size);
    return around;
}

size_t find_signature(std::span<const uint8_t> bytes, size_t from)
{
    // memchr passes over many bytes at a time where the first byte is not:
    // a stub's room is 64 KiB of zeros, and an image may have 2 GiB.
    const uint8_t* end = bytes.data() + bytes.size();
    const uint8_t* at = bytes.data() + std::min(from, bytes.size());
    while (end - at >= payload_signature_size) {
        const size_t starts = static_cast<size_t>(end - at) - (payload_signature_size - 1);
        at = static_cast<const uint8_t*>(std::memchr(at, payload_signature[0], starts));
        if (at == nullptr) {
            break;
        }
        if (std::memcmp(at, payload_signature, payload_signature_size) == 0) {
            return static_cast<size_t>(at - bytes.data());
        }
        ++at;
    }
    return bytes.size();
}

size_t find_payload_area(std::span<const uint8_t> stub)
{
    size_t found = find_signature(stub, 0);
    if (found == stub.size() || find_signature(stub, found + 1) != stub.size()) {
        throw SealError("not an unseal stub");
    }
    return found;
}

void check_image_fits(std::span<const uint8_t> image, size_t limit)
{
    check_size_fits(image.size(), limit);
}

size_t largest_image_for(std::span<const uint8_t> stub)
{
    return sealing_kind_of(stub).largest_image;
}

void write_image(std::vector<uint8_t>& stub, size_t area, std::span<const uint8_t> image)
{
    write_length(stub, area, image.size());
    std::copy(image.begin(), image.end(), &stub[area + offsetof(PayloadArea, image)]);
}

size_t image_in_area(std::span<const uint8_t>, size_t area)
{
    return area + offsetof(PayloadArea, image);
}

std::vector<uint8_t> patch_stub(std::span<const uint8_t> stub, std::span<const uint8_t> image)
{
    std::vector<uint8_t> made = joined(patch_stub_around(stub, image.size()), image);
    const StubKind* kind = stub_kind_of(stub);
    if (kind != nullptr && kind->file_checksum != nullptr) {
        if (std::optional<FileChecksum> sum = kind->file_checksum(made)) {
            write_le(made, sum->at, 4, sum->value);
        }
    }
    return made;
}

PatchedAround patch_stub_around(std::span<const uint8_t> stub, size_t image_size)
{
    check_size_fits(image_size, largest_image_for(stub));
    const StubKind* kind = stub_kind_of(stub);
    return kind != nullptr ? kind->patch_around(stub, image_size) : patch_area_around(stub, image_size, nullptr);
}
