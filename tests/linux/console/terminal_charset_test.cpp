// The console's conversion of Shift_JIS to the terminal's charset, and the
// charset that the locale names.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/console/terminal_charset.h"
#include "tests/linux/locale_environment.h"

namespace {

// Feeds the bytes one put at a time, because a lead byte cannot be converted until the next byte
// is known. The calls to finish after the last byte bring out one still held: "ok\x83" gives "ok"
// from the puts and "?" from finish.
std::string to_terminal(const char* charset, const std::string& shift_jis)
{
    host_console::ShiftJisToTerminal converter;
    EXPECT_TRUE(converter.open(charset));
    std::string shown;
    char out[host_console::ShiftJisToTerminal::max_output];
    for (char byte : shift_jis) {
        // The returned count bounds the append, since out is reused for every byte and may hold
        // leftovers of an earlier one.
        shown.append(out, converter.put(static_cast<uint8_t>(byte), out));
    }
    shown.append(out, converter.finish(out));
    return shown;
}

TEST(TerminalCharset, ConvertsShiftJisOneCharacterAtATime)
{
    struct Case {
        const char* what;
        const char* charset;
        std::string input;
        std::string shown;
    };
    // Pairs and single bytes grow by different amounts: "\x83\x41\x82\xA0" is two pairs and
    // becomes six UTF-8 bytes. A line feed after a lead byte must not be swallowed as its trail,
    // so "\x83\n" keeps the line break behind the "?".
    const Case cases[] = {
        {"ASCII and control bytes pass", "UTF-8", "Push\r\n\t", "Push\r\n\t"},
        {"a double-byte pair", "UTF-8", "\x83\x41\x82\xA0", "\xE3\x82\xA2\xE3\x81\x82"},
        {"the Japanese prompt", "UTF-8", "\x83\x72\x83\x66\x83\x49\x81\x42\n",
         "\xE3\x83\x93\xE3\x83\x87\xE3\x82\xAA\xE3\x80\x82\n"},
        {"half-width katakana", "UTF-8", "\xB1", "\xEF\xBD\xB1"},
        {"a lead byte before a line feed", "UTF-8", "\x83\n", "?\n"},
        {"a lead byte at the very end", "UTF-8", "ok\x83", "ok?"},
        {"an unassigned pair", "UTF-8", "\x85\x40", "?"},
        {"to EUC-JP", "EUC-JP", "\x83\x41", "\xA5\xA2"},
        {"a character ASCII lacks", "ANSI_X3.4-1968", "a\x83\x41z", "a?z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_terminal(c.charset, c.input), c.shown) << c.what;
    }
}

TEST_F(Environment, LocaleCharsetFromTheFirstSetVariable)
{
    struct Case {
        const char* all;
        const char* ctype;
        const char* lang;
        const char* charset;
    };
    // The first row's LC_ALL wins over a LANG that names SJIS, and the third row's LC_CTYPE wins
    // over a LANG of "C".
    const Case cases[] = {
        {"C.UTF-8", "", "ja_JP.SJIS", "UTF-8"}, // installed locale
        {"", "", "ja_JP.UTF-8", "UTF-8"},       // not installed: from its name
        {"", "ja_JP.SJIS@cjk", "C", "SJIS"},    // LC_CTYPE before LANG, modifier dropped
        {"", "", "ja_JP", "ANSI_X3.4-1968"},    // no charset in the name
        {"", "", "", "ANSI_X3.4-1968"},
    };
    for (const Case& c : cases) {
        set_locale(c.all, c.ctype, c.lang);
        EXPECT_STREQ(host_console::locale_charset(), c.charset) << c.all << "|" << c.ctype << "|" << c.lang;
    }
}

} // namespace
