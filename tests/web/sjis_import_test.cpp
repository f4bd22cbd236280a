/*
 * Checks the detector that decides whether imported bytes are UTF-8 and the converter that turns
 * such text into code page 932. Each test walks a table of named cases through a small wrapper
 * that passes a string's bytes and length, so a new case is one more row.
 */
#include "platform/web/sjis_import.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> bytes_of(const std::string& text)
{
    // The two iterators pick the vector's range constructor; bytes above 0x7F keep their bit
    // pattern when converted to uint8_t.
    return {text.begin(), text.end()};
}

bool is_utf8_beyond_ascii(const std::string& text)
{
    return web_text::is_utf8_beyond_ascii(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::vector<uint8_t> to_sjis(const std::string& utf8)
{
    return web_text::utf8_to_sjis(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
}

struct DetectCase {
    const char* what;
    std::string bytes;
    bool converted;
};

TEST(SjisImport, ConvertsOnlyWellFormedUtf8BeyondAscii)
{
    // The malformed rows would decode to something if taken loosely: C0 AF and E0 80 AF both to
    // 0x2F, ED A0 80 to U+D800, F4 90 80 80 to U+110000.
    const DetectCase cases[] = {
        {"empty", "", false},
        {"ASCII only", "plain text\n", false},
        {"Japanese in UTF-8", "\xE6\x97\xA5\xE6\x9C\xAC\n", true},
        {"a four-byte character", "\xF0\x9F\x98\x80", true},
        {"Shift_JIS Japanese", "\x93\xFA\x96\x7B\x8C\xEA\n", false},
        {"half-width katakana in Shift_JIS", "\xB1\xB2\xB3", false},
        {"an overlong slash", "a\xC0\xAF", false},
        {"an overlong three-byte form", "\xE0\x80\xAF", false},
        {"a surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"a sequence cut at the end", "\xE6\x97", false},
        {"a lone continuation byte", "ok \x80", false},
    };
    for (const DetectCase& c : cases) {
        EXPECT_EQ(is_utf8_beyond_ascii(c.bytes), c.converted) << c.what;
    }
}

struct ConvertCase {
    const char* what;
    std::string utf8;
    std::vector<uint8_t> sjis;
};

TEST(SjisImport, EncodesAsWindowsCodePage932)
{
    // Only a leading EF BB BF vanishes; the later one becomes 81 AC. That literal is split because
    // "\xBFa" would read the letter as another hex digit.
    const ConvertCase cases[] = {
        {"ASCII, backslash and tilde kept", "a\\~\n", bytes_of("a\\~\n")},
        {"hiragana and kanji", "\xE3\x81\x82\xE6\xBC\xA2", {0x82, 0xA0, 0x8A, 0xBF}},
        {"half-width katakana", "\xEF\xBD\xB1", {0xB1}},
        {"a leading byte order mark dropped",
         "\xEF\xBB\xBF"
         "a\xEF\xBB\xBF",
         {'a', 0x81, 0xAC}},
        {"the JIS form of a character NEC row 13 repeats", "\xE2\x88\xB5", {0x81, 0xE6}},
        {"NEC row 13 before the IBM rows", "\xE2\x85\xA0", {0x87, 0x54}},
        {"the IBM rows before the NEC-selected ones", "\xE2\x85\xB0\xE7\xBA\x8A", {0xFA, 0x40, 0xFA, 0x5C}},
        {"the full-width tilde and minus", "\xEF\xBD\x9E\xEF\xBC\x8D", {0x81, 0x60, 0x81, 0x7C}},
        {"what code page 932 lacks as the geta mark", "\xC3\xA9\xF0\x9F\x98\x80", {0x81, 0xAC, 0x81, 0xAC}},
    };
    for (const ConvertCase& c : cases) {
        EXPECT_EQ(to_sjis(c.utf8), c.sjis) << c.what;
    }
}

} // namespace
