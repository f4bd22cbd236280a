/*
 * Turns Shift_JIS text into UTF-8, one character at a time. The converter pairs each lead byte
 * with its trail, looks the pair up in the committed table and encodes the result. Zero means "no
 * character" throughout, so a NUL byte cannot be told from a failed lookup.
 */
#include "platform/emulated/cp932_utf8.h"

#include "platform/emulated/cp932_table.h"

namespace host_console {

namespace {

int lead_index(uint8_t lead)
{
    // The 31 leads 0x81-0x9F come first, so 0xE0 gives row 31 and 0xFC row 59, the last. Other
    // bytes would index outside the table.
    return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
}

int trail_index(uint8_t trail)
{
    return trail <= 0x7E ? trail - 0x40 : trail - 0x80 + 63;
}

} // namespace

bool is_sjis_lead(uint8_t byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool is_sjis_trail(uint8_t byte)
{
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

uint32_t cp932_character(uint8_t lead, uint8_t trail)
{
    if (!is_sjis_lead(lead)) {
        return lead < 0x80 ? lead : cp932_single_bytes[lead - 0x80];
    }
    if (!is_sjis_trail(trail)) {
        return 0;
    }
    const Cp932Row& row = cp932_rows[lead_index(lead)];
    int index = trail_index(trail);
    // Rows store only their used span; this check must precede both lookups, as linear rows have
    // bounds too.
    if (index < row.first || index >= row.first + row.count) {
        return 0;
    }
    if (row.linear_base != 0) {
        return static_cast<uint32_t>(row.linear_base + index);
    }
    return cp932_characters[row.offset + index - row.first];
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

bool sjis_to_utf8(const char* sjis, char* out, size_t size)
{
    size_t length = 0;
    for (const char* c = sjis; *c != '\0'; ++c) {
        uint8_t lead = static_cast<uint8_t>(*c);
        uint8_t trail = 0;
        if (is_sjis_lead(lead)) {
            // Steps onto the trail byte; stopping at a NUL here keeps the loop from running past
            // the terminator.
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
        // Equality fails too, which keeps one byte for the NUL.
        if (length + count >= size) {
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            out[length++] = encoded[i];
        }
    }
    // Reached only by empty text with size 0.
    if (length >= size) {
        return false;
    }
    out[length] = '\0';
    return true;
}

} // namespace host_console
