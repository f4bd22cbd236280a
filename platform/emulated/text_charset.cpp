#include "platform/emulated/text_charset.h"

#include "codec/cp932_encoder.h"
#include "codec/cp932_utf8.h"
#include "codec/utf8.h"

namespace {

constexpr uint8_t byte_order_mark[3] = {0xEF, 0xBB, 0xBF};
constexpr uint32_t byte_order_mark_character = 0xFEFF;
constexpr uint8_t geta_lead = 0x81;
constexpr uint8_t geta_trail = 0xAC;
// JIS X 0208 has characters up to row 84; code page 932 puts IBM's kanji
// where rows 89 to 92 would be, which EUC-JP does not mean.
constexpr int last_jis_row = 84;

bool in_range(uint8_t byte, uint8_t low, uint8_t high)
{
    return byte >= low && byte <= high;
}

bool is_euc_byte(uint8_t byte)
{
    return in_range(byte, 0xA1, 0xFE);
}

void feed_utf8(CharsetSniff& sniff, uint8_t byte)
{
    if (sniff.utf8_left > 0) {
        sniff.utf8_valid = in_range(byte, sniff.utf8_low, sniff.utf8_high);
        --sniff.utf8_left;
        sniff.utf8_low = 0x80;
        sniff.utf8_high = 0xBF;
    } else if (byte >= 0x80) {
        sniff.utf8_valid = codec::utf8_start(byte, sniff.utf8_left, sniff.utf8_low, sniff.utf8_high);
    }
}

// EUC-JP: ASCII; JIS X 0208 as two bytes 0xA1-0xFE; half-width katakana as
// 0x8E and 0xA1-0xDF; JIS X 0212 as 0x8F and two bytes 0xA1-0xFE.
void feed_euc(CharsetSniff& sniff, uint8_t byte)
{
    if (sniff.euc_left > 0) {
        sniff.euc_valid = in_range(byte, sniff.euc_low, sniff.euc_high);
        --sniff.euc_left;
        sniff.euc_low = 0xA1;
        sniff.euc_high = 0xFE;
    } else if (byte == 0x8E) {
        sniff.euc_left = 1;
        sniff.euc_low = 0xA1;
        sniff.euc_high = 0xDF;
    } else if (byte == 0x8F || is_euc_byte(byte)) {
        sniff.euc_left = byte == 0x8F ? 2 : 1;
        sniff.euc_low = 0xA1;
        sniff.euc_high = 0xFE;
    } else {
        sniff.euc_valid = byte < 0x80;
    }
}

// Shift_JIS: every byte and pair one that code page 932 has a character for.
void feed_sjis(CharsetSniff& sniff, uint8_t byte)
{
    if (sniff.sjis_lead != 0) {
        sniff.sjis_valid = codec::cp932_character(sniff.sjis_lead, byte) != 0;
        sniff.sjis_lead = 0;
    } else if (is_sjis_lead_byte(byte)) {
        sniff.sjis_lead = byte;
    } else {
        sniff.sjis_valid = byte < 0x80 || codec::cp932_character(byte, 0) != 0;
    }
}

bool has_byte_order_mark(const CharsetSniff& sniff)
{
    return sniff.head_count == 3 && sniff.head[0] == byte_order_mark[0] &&
           sniff.head[1] == byte_order_mark[1] && sniff.head[2] == byte_order_mark[2];
}

size_t put_geta(uint8_t* out)
{
    out[0] = geta_lead;
    out[1] = geta_trail;
    return 2;
}

// The bytes a UTF-8 sequence takes by its lead byte (1 for one that starts
// none).
size_t utf8_length(uint8_t lead)
{
    uint8_t left = 0;
    uint8_t low = 0;
    uint8_t high = 0;
    return codec::utf8_start(lead, left, low, high) ? 1u + left : 1u;
}

// One character of UTF-8 at in (count bytes) into out; 0 taken when it is
// cut at the end and more is to come.
size_t convert_utf8(Cp932Conversion& conversion, const uint8_t* in, size_t count, bool text_ended,
                    uint8_t* out, size_t& written)
{
    if (utf8_length(in[0]) > count && !text_ended) {
        return 0;
    }
    uint32_t character = 0;
    const size_t length = codec::decode_utf8(in, count, character);
    if (length == 0) {
        written = put_geta(out);
        return 1;
    }
    if (conversion.at_start && character == byte_order_mark_character) {
        written = 0;
    } else {
        written = codec::cp932_encode(character, out);
        if (written == 0) {
            written = put_geta(out);
        }
    }
    return length;
}

// A JIS X 0208 character (row and cell from 1) in Shift_JIS, or the geta
// mark where code page 932 has none.
size_t put_jis(int row, int cell, uint8_t* out)
{
    if (row > last_jis_row) {
        return put_geta(out);
    }
    const int lead = (row + 1) / 2 + (row <= 62 ? 0x80 : 0xC0);
    int trail = row % 2 == 1 ? cell + 0x3F : cell + 0x9E;
    if (row % 2 == 1 && trail >= 0x7F) {
        ++trail; // Shift_JIS has no trail byte 0x7F
    }
    out[0] = static_cast<uint8_t>(lead);
    out[1] = static_cast<uint8_t>(trail);
    return codec::cp932_character(out[0], out[1]) != 0 ? 2 : put_geta(out);
}

size_t convert_euc(const uint8_t* in, size_t count, bool text_ended, uint8_t* out, size_t& written)
{
    const uint8_t lead = in[0];
    if (lead < 0x80) {
        out[0] = lead;
        written = 1;
        return 1;
    }
    const size_t length = lead == 0x8F ? 3 : lead == 0x8E || is_euc_byte(lead) ? 2 : 1;
    if (length > count && !text_ended) {
        return 0;
    }
    written = put_geta(out);
    if (length > count || length == 1) {
        return 1;
    }
    if (lead == 0x8E) {
        if (!in_range(in[1], 0xA1, 0xDF)) {
            return 1;
        }
        out[0] = in[1]; // half-width katakana have the same byte in Shift_JIS
        written = 1;
        return 2;
    }
    if (lead == 0x8F) {
        return is_euc_byte(in[1]) && is_euc_byte(in[2]) ? 3 : 1; // JIS X 0212: not in code page 932
    }
    if (!is_euc_byte(in[1])) {
        return 1;
    }
    written = put_jis(lead - 0xA0, in[1] - 0xA0, out);
    return 2;
}

} // namespace

const char* text_charset_name(TextCharset charset)
{
    switch (charset) {
    case TextCharset::utf8:
        return "UTF-8";
    case TextCharset::euc_jp:
        return "EUC-JP";
    case TextCharset::shift_jis:
        break;
    }
    return "Shift_JIS";
}

void charset_sniff_start(CharsetSniff& sniff)
{
    sniff = CharsetSniff{};
    sniff.utf8_valid = true;
    sniff.euc_valid = true;
    sniff.sjis_valid = true;
}

void charset_sniff_feed(CharsetSniff& sniff, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count && !charset_sniff_settled(sniff); ++i) {
        const uint8_t byte = bytes[i];
        if (sniff.head_count < 3) {
            sniff.head[sniff.head_count++] = byte;
        } else if (byte < 0x80 && sniff.utf8_left == 0 && sniff.euc_left == 0 && sniff.sjis_lead == 0) {
            continue; // ASCII between characters is ASCII in all three
        }
        sniff.beyond_ascii = sniff.beyond_ascii || byte >= 0x80;
        if (sniff.utf8_valid) {
            feed_utf8(sniff, byte);
        }
        if (sniff.euc_valid) {
            feed_euc(sniff, byte);
        }
        if (sniff.sjis_valid) {
            feed_sjis(sniff, byte);
        }
    }
}

bool charset_sniff_settled(const CharsetSniff& sniff)
{
    return has_byte_order_mark(sniff) || (!sniff.utf8_valid && !sniff.euc_valid);
}

TextCharset charset_sniff_verdict(const CharsetSniff& sniff, bool text_ended)
{
    const bool whole_utf8 = sniff.utf8_valid && (sniff.utf8_left == 0 || !text_ended);
    const bool whole_euc = sniff.euc_valid && (sniff.euc_left == 0 || !text_ended);
    const bool sjis = sniff.sjis_valid && (sniff.sjis_lead == 0 || !text_ended);
    if (has_byte_order_mark(sniff) || (whole_utf8 && sniff.beyond_ascii)) {
        return TextCharset::utf8;
    }
    return whole_euc && !sjis ? TextCharset::euc_jp : TextCharset::shift_jis;
}

TextCharset text_charset_of(const uint8_t* bytes, size_t count)
{
    CharsetSniff sniff;
    charset_sniff_start(sniff);
    charset_sniff_feed(sniff, bytes, count);
    return charset_sniff_verdict(sniff, true);
}

Cp932Conversion cp932_conversion_start(TextCharset from)
{
    return Cp932Conversion{from, true};
}

size_t convert_to_cp932(Cp932Conversion& conversion, const uint8_t* in, size_t count, bool text_ended,
                        uint8_t* out, size_t& used)
{
    size_t length = 0;
    used = 0;
    while (used < count) {
        size_t written = 0;
        size_t taken = 0;
        if (conversion.from == TextCharset::utf8) {
            taken = convert_utf8(conversion, in + used, count - used, text_ended, out + length, written);
        } else if (conversion.from == TextCharset::euc_jp) {
            taken = convert_euc(in + used, count - used, text_ended, out + length, written);
        } else {
            out[length] = in[used];
            taken = written = 1;
        }
        if (taken == 0) {
            break;
        }
        conversion.at_start = false;
        used += taken;
        length += written;
    }
    return length;
}
