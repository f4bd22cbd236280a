#include "codec/utf8.h"

namespace codec {

size_t decode_utf8(const uint8_t* text, size_t count, uint32_t& character)
{
    if (text[0] < 0x80) {
        character = text[0];
        return 1;
    }
    uint8_t left = 0;
    uint8_t low = 0;
    uint8_t high = 0;
    if (!utf8_start(text[0], left, low, high) || 1u + left > count) {
        return 0;
    }
    // The lead byte's own bits: 5, 4 or 3 of them.
    character = text[0] & (0x3Fu >> left);
    for (size_t i = 1; i <= left; ++i) {
        if (text[i] < low || text[i] > high) {
            return 0;
        }
        character = character << 6 | (text[i] & 0x3Fu);
        low = 0x80;
        high = 0xBF;
    }
    return 1u + left;
}

size_t put_utf8(uint32_t character, char* out)
{
    if (character < 0x80) {
        out[0] = static_cast<char>(character);
        return 1;
    }
    if (character < 0x800) {
        out[0] = static_cast<char>(0xC0 | character >> 6);
        out[1] = static_cast<char>(0x80 | (character & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | character >> 12);
    out[1] = static_cast<char>(0x80 | (character >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (character & 0x3F));
    return 3;
}

} // namespace codec
