/*
 * Tells UTF-8 from other text and rewrites it as Shift_JIS, in both cases stepping
 * host_console::decode_utf8 through the buffer by the length it returns, where 0 means bytes that
 * do not decode.
 */
#include "platform/web/sjis_import.h"

#include "platform/emulated/cp932_encoder.h"

namespace web_text {
namespace {

constexpr uint8_t geta_lead = 0x81;
constexpr uint8_t geta_trail = 0xAC;
constexpr uint32_t byte_order_mark = 0xFEFF;

} // namespace

bool is_utf8_beyond_ascii(const uint8_t* bytes, size_t count)
{
    bool beyond_ascii = false;
    size_t at = 0;
    while (at < count) {
        uint32_t character = 0;
        const size_t length = host_console::decode_utf8(bytes + at, count - at, character);
        if (length == 0) {
            return false;
        }
        // One character longer than a byte is enough; plain ASCII or an empty buffer gives false.
        beyond_ascii = beyond_ascii || length > 1;
        at += length;
    }
    return beyond_ascii;
}

std::vector<uint8_t> utf8_to_sjis(const uint8_t* bytes, size_t count)
{
    std::vector<uint8_t> out;
    out.reserve(count);
    size_t at = 0;
    while (at < count) {
        uint32_t character = 0;
        size_t length = host_console::decode_utf8(bytes + at, count - at, character);
        uint8_t sjis[2] = {geta_lead, geta_trail};
        size_t width = 2; // the geta mark, for a character code page 932 lacks
        if (length == 0) {
            length = 1; // not for checked input: a stray byte shows as the geta mark
        } else if (at == 0 && character == byte_order_mark) {
            // Only at offset 0 is U+FEFF dropped; later it is encoded like other characters.
            width = 0;
        } else if (size_t encoded = host_console::cp932_encode(character, sjis); encoded != 0) {
            // A return of 0 falls through, leaving width 2.
            width = encoded;
        }
        out.insert(out.end(), sjis, sjis + width);
        at += length;
    }
    return out;
}

} // namespace web_text
