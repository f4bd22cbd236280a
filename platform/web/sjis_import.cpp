#include "platform/web/sjis_import.h"

#include <algorithm>

#include "platform/host/console/cp932_utf8.h"

namespace web_text {
namespace {

constexpr uint8_t geta_lead = 0x81;
constexpr uint8_t geta_trail = 0xAC;
constexpr uint32_t byte_order_mark = 0xFEFF;

struct Encoding {
    uint32_t character;
    uint16_t sjis; // one byte (below 0x100) or lead << 8 | trail
};

// Code page 932 holds some characters twice or three times: the NEC row 13
// and the IBM rows 0xFA-0xFC repeat the JIS ones, and the NEC-selected rows
// 0xED-0xEE repeat the IBM ones. The encoder takes the first in byte order,
// but the NEC-selected rows only for a character nothing else holds, as
// Windows does.
bool is_nec_selected(uint8_t lead)
{
    return lead == 0xED || lead == 0xEE;
}

void add_byte_sequences(std::vector<Encoding>& table, bool nec_selected_rows)
{
    if (!nec_selected_rows) {
        for (unsigned byte = 0; byte < 0x100; ++byte) {
            if (!host_console::is_sjis_lead(static_cast<uint8_t>(byte))) {
                uint32_t character = host_console::cp932_character(static_cast<uint8_t>(byte), 0);
                if (character != 0 || byte == 0) {
                    table.push_back({character, static_cast<uint16_t>(byte)});
                }
            }
        }
    }
    for (unsigned lead = 0x81; lead < 0x100; ++lead) {
        const auto lead_byte = static_cast<uint8_t>(lead);
        if (!host_console::is_sjis_lead(lead_byte) || is_nec_selected(lead_byte) != nec_selected_rows) {
            continue;
        }
        for (unsigned trail = 0x40; trail < 0x100; ++trail) {
            const auto trail_byte = static_cast<uint8_t>(trail);
            if (!host_console::is_sjis_trail(trail_byte)) {
                continue;
            }
            uint32_t character = host_console::cp932_character(lead_byte, trail_byte);
            if (character != 0) {
                table.push_back({character, static_cast<uint16_t>(lead << 8 | trail)});
            }
        }
    }
}

// Sorted by character, the preferred encoding of each one only.
const std::vector<Encoding>& encoder_table()
{
    static std::vector<Encoding> table;
    if (!table.empty()) {
        return table;
    }
    add_byte_sequences(table, false);
    add_byte_sequences(table, true);
    std::stable_sort(table.begin(), table.end(),
                     [](const Encoding& a, const Encoding& b) { return a.character < b.character; });
    auto last = std::unique(table.begin(), table.end(),
                            [](const Encoding& a, const Encoding& b) { return a.character == b.character; });
    table.erase(last, table.end());
    return table;
}

// The length of the UTF-8 sequence at bytes[0..count) and its character;
// 0 when it is not well-formed.
size_t decode_utf8(const uint8_t* bytes, size_t count, uint32_t& character)
{
    const uint8_t first = bytes[0];
    size_t length = 0;
    uint32_t minimum = 0;
    if (first < 0x80) {
        character = first;
        return 1;
    }
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        minimum = 0x80;
        character = first & 0x1Fu;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        minimum = 0x800;
        character = first & 0x0Fu;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        character = first & 0x07u;
    } else {
        return 0;
    }
    if (length > count) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) {
            return 0;
        }
        character = character << 6 | (bytes[i] & 0x3Fu);
    }
    if (character < minimum || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) {
        return 0;
    }
    return length;
}

} // namespace

bool is_utf8_beyond_ascii(const uint8_t* bytes, size_t count)
{
    bool beyond_ascii = false;
    size_t at = 0;
    while (at < count) {
        uint32_t character = 0;
        const size_t length = decode_utf8(bytes + at, count - at, character);
        if (length == 0) {
            return false;
        }
        beyond_ascii = beyond_ascii || length > 1;
        at += length;
    }
    return beyond_ascii;
}

std::vector<uint8_t> utf8_to_sjis(const uint8_t* bytes, size_t count)
{
    const std::vector<Encoding>& table = encoder_table();
    std::vector<uint8_t> out;
    out.reserve(count);
    size_t at = 0;
    while (at < count) {
        uint32_t character = 0;
        size_t length = decode_utf8(bytes + at, count - at, character);
        if (length == 0) { // not for checked input: a stray byte shows as the geta mark
            out.push_back(geta_lead);
            out.push_back(geta_trail);
            ++at;
            continue;
        }
        const bool leading_mark = at == 0 && character == byte_order_mark;
        at += length;
        if (leading_mark) {
            continue;
        }
        auto found =
            std::lower_bound(table.begin(), table.end(), character,
                             [](const Encoding& entry, uint32_t wanted) { return entry.character < wanted; });
        if (found == table.end() || found->character != character) {
            out.push_back(geta_lead);
            out.push_back(geta_trail);
        } else if (found->sjis < 0x100) {
            out.push_back(static_cast<uint8_t>(found->sjis));
        } else {
            out.push_back(static_cast<uint8_t>(found->sjis >> 8));
            out.push_back(static_cast<uint8_t>(found->sjis & 0xFF));
        }
    }
    return out;
}

} // namespace web_text
