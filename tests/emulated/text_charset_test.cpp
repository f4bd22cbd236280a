#include "platform/emulated/text_charset.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> bytes_of(const std::string& text)
{
    return {text.begin(), text.end()};
}

const uint8_t* data_of(const std::string& text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
}

const char* name_of(TextCharset charset)
{
    return text_charset_name(charset);
}

struct DetectCase {
    const char* what;
    std::string bytes;
    TextCharset charset;
};

const std::string utf8_japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\n"; // 日本語
const std::string sjis_japanese = "\x93\xFA\x96\x7B\x8C\xEA\n";             // 日本語
const std::string euc_japanese = "\xC6\xFC\xCB\xDC\xB8\xEC\n";              // 日本語

const DetectCase detect_cases[] = {
    {"empty", "", TextCharset::shift_jis},
    {"ASCII only", "plain text\n", TextCharset::shift_jis},
    {"control bytes and NUL", std::string("a\0\x01\x1B[m\t\n", 8), TextCharset::shift_jis},
    {"UTF-8 Japanese", utf8_japanese, TextCharset::utf8},
    {"UTF-8 Japanese after a byte order mark", "\xEF\xBB\xBF" + utf8_japanese, TextCharset::utf8},
    {"a byte order mark before ASCII",
     "\xEF\xBB\xBF"
     "abc",
     TextCharset::utf8},
    {"a byte order mark before bytes that are not UTF-8", "\xEF\xBB\xBF" + sjis_japanese, TextCharset::utf8},
    {"a four-byte character", "\xF0\x9F\x98\x80", TextCharset::utf8},
    {"Shift_JIS Japanese", sjis_japanese, TextCharset::shift_jis},
    {"Shift_JIS with half-width katakana", "\xB1\xB2\xB3 \x93\xFA", TextCharset::shift_jis},
    // The rule's price: half-width katakana that happen to be UTF-8 (ﾂｱ
    // are C2 B1, a plus-minus sign) read as UTF-8.
    {"Shift_JIS that is also well-formed UTF-8", "\xC2\xB1", TextCharset::utf8},
    {"EUC-JP Japanese", euc_japanese, TextCharset::euc_jp},
    {"EUC-JP with half-width katakana", "\x8E\xB1" + euc_japanese, TextCharset::euc_jp},
    {"EUC-JP with a JIS X 0212 character", "\x8F\xB0\xA1" + euc_japanese, TextCharset::euc_jp},
    // あい in EUC-JP is also four half-width katakana in Shift_JIS.
    {"EUC-JP that is also Shift_JIS", "\xA4\xA2\xA4\xA4\n", TextCharset::shift_jis},
    {"EUC-JP cut at the end", "\xC6\xFC\xCB", TextCharset::shift_jis},
    {"EUC-JP with a byte outside it", euc_japanese + "\x80", TextCharset::shift_jis},
    {"an overlong slash", "a\xC0\xAF", TextCharset::shift_jis},
    {"an overlong three-byte form", "\xE0\x80\xAF", TextCharset::shift_jis},
    {"a surrogate", "\xED\xA0\x80", TextCharset::shift_jis},
    {"past U+10FFFF", "\xF4\x90\x80\x80", TextCharset::shift_jis},
    {"a UTF-8 sequence cut at the end", utf8_japanese + "\xE6\x97", TextCharset::shift_jis},
    {"a lone continuation byte", "ok \x80", TextCharset::shift_jis},
    {"binary: an ELF header",
     std::string("\x7F"
                 "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0\x01\0\0\0\x90\xFF\xFE",
                 27),
     TextCharset::shift_jis},
};

TEST(TextCharset, OneRuleForEveryText)
{
    for (const DetectCase& c : detect_cases) {
        EXPECT_STREQ(name_of(text_charset_of(data_of(c.bytes), c.bytes.size())), name_of(c.charset))
            << c.what;
    }
}

TEST(TextCharset, FedByteByByteTheVerdictIsTheSame)
{
    for (const DetectCase& c : detect_cases) {
        CharsetSniff sniff;
        charset_sniff_start(sniff);
        for (const char byte : c.bytes) {
            charset_sniff_feed(sniff, reinterpret_cast<const uint8_t*>(&byte), 1);
        }
        EXPECT_STREQ(name_of(charset_sniff_verdict(sniff, true)), name_of(c.charset)) << c.what;
    }
}

TEST(TextCharset, SettlesAsSoonAsNothingLaterCanChangeIt)
{
    struct SettleCase {
        const char* what;
        std::string start;
        bool settled;
        TextCharset so_far; // the verdict on the start alone
    };
    const SettleCase cases[] = {
        {"a byte order mark", "\xEF\xBB\xBF", true, TextCharset::utf8},
        {"Shift_JIS Japanese", sjis_japanese, true, TextCharset::shift_jis},
        {"UTF-8, its last character cut", utf8_japanese + "\xE6", false, TextCharset::utf8},
        {"EUC-JP, its last character cut", euc_japanese + "\xC6", false, TextCharset::euc_jp},
        {"ASCII", "abc", false, TextCharset::shift_jis},
    };
    for (const SettleCase& c : cases) {
        CharsetSniff sniff;
        charset_sniff_start(sniff);
        charset_sniff_feed(sniff, data_of(c.start), c.start.size());
        EXPECT_EQ(charset_sniff_settled(sniff), c.settled) << c.what;
        EXPECT_STREQ(name_of(charset_sniff_verdict(sniff, false)), name_of(c.so_far)) << c.what;
    }
}

std::vector<uint8_t> convert(TextCharset from, const std::string& text, size_t piece)
{
    Cp932Conversion conversion = cp932_conversion_start(from);
    std::vector<uint8_t> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = at + piece < text.size() ? at + piece : text.size();
        uint8_t room[64];
        size_t used = 0;
        const size_t written =
            convert_to_cp932(conversion, data_of(text) + at, end - at, end == text.size(), room, used);
        out.insert(out.end(), room, room + written);
        if (used == 0) { // a character cut at the piece's end: take it with the next byte
            ++piece;
            continue;
        }
        at += used;
    }
    return out;
}

struct ConvertCase {
    const char* what;
    TextCharset from;
    std::string text;
    std::vector<uint8_t> sjis;
};

const ConvertCase convert_cases[] = {
    {"UTF-8: ASCII, backslash and tilde kept", TextCharset::utf8, "a\\~\n", bytes_of("a\\~\n")},
    {"UTF-8: hiragana and kanji", TextCharset::utf8, "\xE3\x81\x82\xE6\xBC\xA2", {0x82, 0xA0, 0x8A, 0xBF}},
    {"UTF-8: half-width katakana", TextCharset::utf8, "\xEF\xBD\xB1", {0xB1}},
    {"UTF-8: a leading byte order mark dropped, a later one the geta mark",
     TextCharset::utf8,
     "\xEF\xBB\xBF"
     "a\xEF\xBB\xBF",
     {'a', 0x81, 0xAC}},
    {"UTF-8: the JIS form of a character NEC row 13 repeats",
     TextCharset::utf8,
     "\xE2\x88\xB5",
     {0x81, 0xE6}},
    {"UTF-8: NEC row 13 before the IBM rows", TextCharset::utf8, "\xE2\x85\xA0", {0x87, 0x54}},
    {"UTF-8: the IBM rows before the NEC-selected ones",
     TextCharset::utf8,
     "\xE2\x85\xB0\xE7\xBA\x8A",
     {0xFA, 0x40, 0xFA, 0x5C}},
    {"UTF-8: the full-width tilde and minus",
     TextCharset::utf8,
     "\xEF\xBD\x9E\xEF\xBC\x8D",
     {0x81, 0x60, 0x81, 0x7C}},
    {"UTF-8: what code page 932 lacks as the geta mark",
     TextCharset::utf8,
     "\xC3\xA9\xF0\x9F\x98\x80",
     {0x81, 0xAC, 0x81, 0xAC}},
    {"UTF-8 after a byte order mark: a byte that starts nothing",
     TextCharset::utf8,
     "\xEF\xBB\xBF\x93\xFA"
     "a",
     {0x81, 0xAC, 0x81, 0xAC, 'a'}},
    {"EUC-JP: kanji", TextCharset::euc_jp, euc_japanese, bytes_of(sjis_japanese)},
    {"EUC-JP: hiragana and punctuation", TextCharset::euc_jp, "\xA4\xA2\xA1\xA2", {0x82, 0xA0, 0x81, 0x41}},
    {"EUC-JP: an odd row's cells 63 and 64, around trail byte 0x7F",
     TextCharset::euc_jp,
     "\xA1\xDF\xA1\xE0",
     {0x81, 0x7E, 0x81, 0x80}},
    {"EUC-JP: the last row of JIS X 0208", TextCharset::euc_jp, "\xF4\xA1\xF4\xA6", {0xEA, 0x9F, 0xEA, 0xA4}},
    {"EUC-JP: NEC row 13", TextCharset::euc_jp, "\xAD\xA1", {0x87, 0x40}},
    {"EUC-JP: a cell that code page 932 lacks",
     TextCharset::euc_jp,
     "\xA2\xAF\xF4\xA7",
     {0x81, 0xAC, 0x81, 0xAC}},
    // Row 89 would be 0xED 0x40 in Shift_JIS, where code page 932 has an IBM kanji.
    {"EUC-JP: rows past JIS X 0208", TextCharset::euc_jp, "\xF5\xA1\xF9\xA1", {0x81, 0xAC, 0x81, 0xAC}},
    {"EUC-JP: half-width katakana", TextCharset::euc_jp, "\x8E\xB1\x8E\xDF", {0xB1, 0xDF}},
    {"EUC-JP: JIS X 0212 as the geta mark",
     TextCharset::euc_jp,
     "\x8F\xB0\xA1"
     "a",
     {0x81, 0xAC, 'a'}},
    {"EUC-JP: bytes that start nothing",
     TextCharset::euc_jp,
     "\x80\x8E\x41\xC6",
     {0x81, 0xAC, 0x81, 0xAC, 'A', 0x81, 0xAC}},
    {"Shift_JIS: bytes as they are",
     TextCharset::shift_jis,
     "\xEF\xBB\xBF\x80\n",
     {0xEF, 0xBB, 0xBF, 0x80, '\n'}},
};

TEST(TextCharset, ConvertsToCodePage932)
{
    for (const ConvertCase& c : convert_cases) {
        EXPECT_EQ(convert(c.from, c.text, c.text.size() + 1), c.sjis) << c.what;
    }
}

TEST(TextCharset, AnyCutIntoPiecesConvertsTheSame)
{
    for (const ConvertCase& c : convert_cases) {
        for (size_t piece = 1; piece < 5; ++piece) {
            EXPECT_EQ(convert(c.from, c.text, piece), c.sjis) << c.what << ", pieces of " << piece;
        }
    }
}

} // namespace
