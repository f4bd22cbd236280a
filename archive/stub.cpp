#include "archive/stub.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "extractor/payload.h"
#include "archive/elf_stub.h"
#include "archive/mz_stub.h"
#include "archive/seal_error.h"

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

// A stub that holds the whole area in its file, what the image does not fill
// zero; an ELF stub laid out for it is then cut after the image. An image
// larger than the area's room goes only into an ELF stub whose area has a
// segment of its own, which ends after the image.
PatchedAround patch_whole_area_around(std::span<const uint8_t> stub, size_t image_size)
{
    size_t area = find_payload_area(stub);
    if (stub.size() - area < sizeof(PayloadArea)) {
        throw SealError("not an unseal stub");
    }
    if (image_size > payload_capacity && !elf_area_has_own_segment(stub, area)) {
        throw SealError("archive image is " + std::to_string(image_size) + " bytes, " +
                        std::to_string(image_size - payload_capacity) + " over the " +
                        std::to_string(payload_capacity) + "-byte limit of this stub (an unseal of release 1.0)");
    }
    const size_t room_start = area + offsetof(PayloadArea, image);
    PatchedAround around{{stub.begin(), stub.begin() + static_cast<std::ptrdiff_t>(room_start)}, {}};
    if (image_size < payload_capacity) {
        around.after.resize(payload_capacity - image_size, 0);
    }
    // What follows the area in the stub (its section headers), which the
    // ELF cut drops in any case.
    around.after.insert(around.after.end(), stub.begin() + static_cast<std::ptrdiff_t>(area + sizeof(PayloadArea)),
                        stub.end());
    write_length(around.before, area, image_size);
    if (is_elf_stub(around.before) &&
        cut_elf_fields(around.before, room_start + image_size + around.after.size(), area, image_size) != 0) {
        around.after.clear();
    }
    return around;
}

std::vector<uint8_t> patch_whole_area(std::span<const uint8_t> stub, std::span<const uint8_t> image)
{
    PatchedAround around = patch_whole_area_around(stub, image.size());
    std::vector<uint8_t> result;
    result.reserve(around.before.size() + image.size() + around.after.size());
    result.insert(result.end(), around.before.begin(), around.before.end());
    result.insert(result.end(), image.begin(), image.end());
    result.insert(result.end(), around.after.begin(), around.after.end());
    return result;
}

} // namespace

bool is_dos_stub(std::span<const uint8_t> stub)
{
    return stub.size() >= 2 && stub[0] == 'M' && stub[1] == 'Z';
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
    return is_dos_stub(stub) ? dos_largest_image : largest_image;
}

void write_image(std::vector<uint8_t>& stub, size_t area, std::span<const uint8_t> image)
{
    write_length(stub, area, image.size());
    std::copy(image.begin(), image.end(), &stub[area + offsetof(PayloadArea, image)]);
}

std::vector<uint8_t> patch_stub(std::span<const uint8_t> stub, std::span<const uint8_t> image)
{
    check_image_fits(image, largest_image_for(stub));
    if (is_dos_stub(stub)) {
        return patch_mz_stub(stub, image);
    }
    return patch_whole_area(stub, image);
}

PatchedAround patch_stub_around(std::span<const uint8_t> stub, size_t image_size)
{
    check_size_fits(image_size, largest_image_for(stub));
    if (!is_dos_stub(stub)) {
        return patch_whole_area_around(stub, image_size);
    }
    // A DOS image is small: patched in with zeros for its bytes.
    std::vector<uint8_t> made = patch_mz_stub(stub, std::vector<uint8_t>(image_size));
    auto image = made.begin() + static_cast<std::ptrdiff_t>(find_payload_area(made) + offsetof(PayloadArea, image));
    return {{made.begin(), image}, {image + static_cast<std::ptrdiff_t>(image_size), made.end()}};
}
