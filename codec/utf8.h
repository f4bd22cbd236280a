// UTF-8, the one decoder and encoder for every host program and the page.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace codec {

// The continuation bytes that a UTF-8 lead byte asks for (left), and the
// range of the first (low..high; the rest are 0x80-0xBF), which rules out
// overlong forms, surrogates and what lies past U+10FFFF; false for a byte
// that starts no sequence (a continuation byte, 0xC0, 0xC1, 0xF5-0xFF).
// Inline, as the text stream asks it of each byte above 0x7F that it judges.
inline bool utf8_start(uint8_t lead, uint8_t& left, uint8_t& low, uint8_t& high)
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

// The length of the well-formed UTF-8 sequence at text (count bytes left)
// and its character into character; 0 when it is not well-formed.
size_t decode_utf8(const uint8_t* text, size_t count, uint32_t& character);

// Writes character (below U+10000, as every character of code page 932 is)
// as UTF-8 into out (room for 3 bytes); returns the count.
size_t put_utf8(uint32_t character, char* out);

} // namespace codec
