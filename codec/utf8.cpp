#include "codec/utf8.h"

namespace codec {

bool utf8_start(uint8_t lead, uint8_t& left, uint8_t& low, uint8_t& high)
{
    low = 0x80;
    high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        left = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        left = 2;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        left = 3;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return false;
    }
    return true;
}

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
