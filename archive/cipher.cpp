#include "archive/cipher.h"

namespace {

uint8_t rotate_right8(uint8_t value, unsigned count)
{
    count %= 8;
    if (count == 0) {
        return value;
    }
    return static_cast<uint8_t>((value >> count | value << (8 - count)) & 0xFF);
}

uint8_t cipher_mask(uint8_t sum)
{
    return static_cast<uint8_t>((~sum & 0x0F) << 4 | (sum & 0x0F));
}

} // namespace

void encipher_image(std::span<uint8_t> image, std::string_view keyword)
{
    uint8_t sum = 0;
    size_t place = 0; // in the keyword
    for (uint8_t& byte : image) {
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(keyword[place]));
        place = place + 1 == keyword.size() ? 0 : place + 1;
        byte = rotate_right8(static_cast<uint8_t>(byte ^ cipher_mask(sum)), sum >> 4U);
    }
}
