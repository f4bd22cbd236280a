/*
 * Builds a self-extractor in memory by writing an image into a copy of a stub, and works out where
 * the stub is by default. The signature marks the start of a PayloadArea, whose member offsets
 * place the length and the image. The size and signature checks come before the copy, so input
 * they refuse throws SealError with nothing built.
 */
#include "tools/seal/stub.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <unistd.h>

#include "extractor/payload.h"
#include "tools/seal/elf_stub.h"
#include "tools/seal/seal_error.h"

std::vector<uint8_t> patch_stub(std::span<const uint8_t> stub, std::span<const uint8_t> image)
{
    const uint8_t* signature_end = payload_signature + payload_signature_size;
    auto found = std::search(stub.begin(), stub.end(), payload_signature, signature_end);
    // Searching on from found + 1 catches a second signature even where it overlaps the first.
    if (found == stub.end() ||
        std::search(found + 1, stub.end(), payload_signature, signature_end) != stub.end()) {
        throw SealError("not an unseal stub");
    }
    size_t area = static_cast<size_t>(found - stub.begin());
    if (stub.size() - area < sizeof(PayloadArea)) {
        throw SealError("not an unseal stub");
    }
    if (image.size() > payload_capacity) {
        throw SealError("archive image is " + std::to_string(image.size()) + " bytes, " +
                        std::to_string(image.size() - payload_capacity) + " over the " +
                        std::to_string(payload_capacity) + "-byte limit");
    }

    std::vector<uint8_t> result(stub.begin(), stub.end());
    uint8_t* length = &result[area + offsetof(PayloadArea, length)];
    for (int index = 0; index < 4; ++index) {
        // Lowest byte first, whatever the host: a size of 0x1234 is stored as 34 12 00 00.
        length[index] = static_cast<uint8_t>(image.size() >> (8 * index));
    }
    uint8_t* room = &result[area + offsetof(PayloadArea, image)];
    std::fill(room, room + payload_capacity, uint8_t{0});
    std::copy(image.begin(), image.end(), room);
    if (is_elf_stub(result)) {
        cut_elf_after_image(result, area, image.size());
    }
    return result;
}

std::string default_stub_path()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        throw SealError("cannot find seal's own directory to look for unseal; name it with --stub");
    }
    // readlink adds no NUL, so the string takes its length from the return value.
    std::string self(path, static_cast<size_t>(length));
    size_t slash = self.rfind('/');
    // Keeps the slash: /opt/bin/seal gives /opt/bin/unseal.
    return self.substr(0, slash + 1) + "unseal";
}
