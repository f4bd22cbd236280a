#include "codec/cp932_utf8.h"

#include "codec/cp932_table.h"
#include "codec/shift_jis.h"
#include "codec/utf8.h"

namespace codec {

namespace {

int lead_index(uint8_t lead)
{
    return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
}

int trail_index(uint8_t trail)
{
    return trail <= 0x7E ? trail - 0x40 : trail - 0x80 + 63;
}

} // namespace

uint32_t cp932_character(uint8_t lead, uint8_t trail)
{
    if (!is_sjis_lead_byte(lead)) {
        return lead < 0x80 ? lead : cp932_single_bytes[lead - 0x80];
    }
    if (!is_sjis_trail_byte(trail)) {
        return 0;
    }
    const Cp932Row& row = cp932_rows[lead_index(lead)];
    int index = trail_index(trail);
    if (index < row.first || index >= row.first + row.count) {
        return 0;
    }
    if (row.linear_base != 0) {
        return static_cast<uint32_t>(row.linear_base + index);
    }
    return cp932_characters[row.offset + index - row.first];
}

bool sjis_to_utf8(const char* sjis, char* out, size_t size)
{
    size_t length = 0;
    for (const char* c = sjis; *c != '\0'; ++c) {
        uint8_t lead = static_cast<uint8_t>(*c);
        uint8_t trail = 0;
        if (is_sjis_lead_byte(lead)) {
            trail = static_cast<uint8_t>(*++c);
            if (trail == 0) {
                return false;
            }
        }
        uint32_t character = cp932_character(lead, trail);
        if (character == 0) {
            return false;
        }
        char encoded[3];
        size_t count = put_utf8(character, encoded);
        if (length + count >= size) {
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            out[length++] = encoded[i];
        }
    }
    if (length >= size) {
        return false;
    }
    out[length] = '\0';
    return true;
}

} // namespace codec
