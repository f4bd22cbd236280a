/*
 * Enciphers in place, driven by a running 8-bit sum of the repeated keyword's bytes that gives
 * each byte its mask and rotation.
 */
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

// Low nibble kept, its complement above it: sum 0x53 gives mask 0xC3.
uint8_t cipher_mask(uint8_t sum)
{
    return static_cast<uint8_t>((~sum & 0x0F) << 4 | (sum & 0x0F));
}

} // namespace

void encipher_image(std::span<uint8_t> image, std::string_view keyword)
{
    uint8_t sum = 0;
    for (size_t index = 0; index < image.size(); ++index) {
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(keyword[index % keyword.size()]));
        image[index] = rotate_right8(static_cast<uint8_t>(image[index] ^ cipher_mask(sum)), sum >> 4U);
    }
}
