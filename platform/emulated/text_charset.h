// Which charset a text for mojiview is in, and its conversion to the
// Shift_JIS (code page 932) that the viewer draws: one rule for every host
// that hands the viewer a text (Linux, the page, the tests).
//
// A text is UTF-8 when it begins with a byte order mark, or is well-formed
// UTF-8 with a byte above 0x7F (Shift_JIS with Japanese in it practically
// never is); it is EUC-JP when it is well-formed EUC-JP and not Shift_JIS
// (a byte or pair that code page 932 has no character for); anything else,
// ASCII included, is Shift_JIS and is read as it is.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum class TextCharset : uint8_t { shift_jis, utf8, euc_jp };

// The name a person knows the charset by ("UTF-8").
const char* text_charset_name(TextCharset charset);

// What the bytes of a text seen so far say, fed in pieces of any size.
struct CharsetSniff {
    uint8_t head[3]; // the first bytes, for the byte order mark
    uint8_t head_count;
    bool beyond_ascii;
    bool utf8_valid;
    uint8_t utf8_left; // continuation bytes still due, the next one in low..high
    uint8_t utf8_low;
    uint8_t utf8_high;
    bool euc_valid;
    uint8_t euc_left; // bytes still due, the next one in low..high
    uint8_t euc_low;
    uint8_t euc_high;
    bool sjis_valid;
    uint8_t sjis_lead; // a lead byte waiting for its trail, or 0
};

void charset_sniff_start(CharsetSniff& sniff);
void charset_sniff_feed(CharsetSniff& sniff, const uint8_t* bytes, size_t count);
// True once no later byte can change the verdict.
bool charset_sniff_settled(const CharsetSniff& sniff);
// The charset of a text that ends with the bytes fed (text_ended), or of one
// judged by its start alone, whose last character may be cut.
TextCharset charset_sniff_verdict(const CharsetSniff& sniff, bool text_ended);

// The charset of a whole text.
TextCharset text_charset_of(const uint8_t* bytes, size_t count);

// A conversion to code page 932, fed the text in pieces.
struct Cp932Conversion {
    TextCharset from;
    bool at_start; // a byte order mark here is dropped
};

Cp932Conversion cp932_conversion_start(TextCharset from);

// Converts the characters of in (count bytes) into out, which has room for
// 2 * count bytes; returns the count written and sets used to the bytes
// taken. A character cut at the end is left for the next piece, unless
// text_ended. A character that code page 932 lacks, a JIS X 0212 one
// (EUC-JP's 0x8F), and a byte that starts no character become the geta mark.
size_t convert_to_cp932(Cp932Conversion& conversion, const uint8_t* in, size_t count, bool text_ended,
                        uint8_t* out, size_t& used);
