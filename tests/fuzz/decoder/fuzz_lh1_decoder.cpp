// Decodes arbitrary bytes as two "-lh1-" members in a row. The first six
// bytes give the two uncompressed sizes (24 bits each); the rest is the
// image. Together the sizes stay below 1 MiB and below 64 bytes per image
// byte (a little more than the densest stream gives), so that each run is
// quick while a size larger than its data still comes up. Each member must produce exactly its size,
// and the cursor must stay inside the image: the area's bytes past the
// image are poisoned, so that ASan reports any read of them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sanitizer/asan_interface.h>

#include "extractor/lh1_decoder.h"
#include "extractor/payload.h"

PayloadArea payload_area;

namespace {

constexpr uint32_t size_cap = 1U << 20;

void count_byte(void* context, uint8_t)
{
    ++*static_cast<uint32_t*>(context);
}

uint32_t read_size(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16;
}

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void decode_member(uint32_t size)
{
    uint32_t written = 0;
    ByteSink sink{count_byte, &written};
    decode_lh1(size, &sink);
    check(written == size);
    check(payload_position <= payload_length());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6) {
        return 0;
    }
    size_t image_length = size - 6 < payload_capacity ? size - 6 : payload_capacity;
    uint32_t limit = static_cast<uint32_t>(64 * image_length + 256);
    limit = limit < size_cap ? limit : size_cap;
    uint32_t first_size = read_size(data) % (limit + 1);
    uint32_t second_size = read_size(data + 3) % (limit + 1 - first_size);

    std::memset(&lh1_decoder, 0, sizeof lh1_decoder);
    ASAN_UNPOISON_MEMORY_REGION(payload_area.image, payload_capacity);
    for (int i = 0; i < 4; ++i) {
        payload_area.length[i] = static_cast<uint8_t>(image_length >> (8 * i));
    }
    std::memcpy(payload_area.image, data + 6, image_length);
    ASAN_POISON_MEMORY_REGION(payload_area.image + image_length, payload_capacity - image_length);
    payload_position = 0;
    payload_overrun = false;

    decode_member(first_size);
    decode_member(second_size);
    return 0;
}
