#include "tests/extractor/payload_fixture.h"

#include <cstring>
#include <string_view>

#include "archive/cipher.h"
#include "extractor/lh1_decoder.h"
#include "extractor/payload.h"

PayloadArea payload_area;

namespace test_payload {

void load(const std::vector<uint8_t>& image, uint8_t fill)
{
    std::memcpy(payload_area.signature, payload_signature, sizeof payload_signature);
    auto length = static_cast<uint32_t>(image.size());
    for (int i = 0; i < 4; ++i) {
        payload_area.length[i] = static_cast<uint8_t>(length >> (8 * i));
    }
    std::memset(payload_area.image, fill, sizeof payload_area.image);
    if (!image.empty()) {
        std::memcpy(payload_area.image, image.data(), image.size());
    }
    payload_use_area(); // read from the area itself, as deciphered up to the limit below
    payload_cursor.position = 0;
    payload_cursor.overrun = false;
    payload_cursor.limit = length; // a plain image: all of it deciphered
}

std::vector<uint8_t> encipher(const std::vector<uint8_t>& plain, const std::vector<uint8_t>& keyword)
{
    std::vector<uint8_t> image = plain;
    encipher_image(image, std::string_view(reinterpret_cast<const char*>(keyword.data()), keyword.size()));
    return image;
}

void reset_decoder()
{
    std::memset(&lh1_decoder, 0, sizeof lh1_decoder);
}

void VectorSink::write(void* context, const uint8_t* bytes, uint16_t count)
{
    std::vector<uint8_t>& kept = static_cast<VectorSink*>(context)->bytes;
    kept.insert(kept.end(), bytes, bytes + count);
}

std::vector<uint8_t> decode(uint32_t size)
{
    VectorSink output;
    decode_lh1(size, &output.sink);
    return output.bytes;
}

} // namespace test_payload
