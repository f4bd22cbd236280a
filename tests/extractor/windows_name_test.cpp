// Which member names Windows writes as the listing shows them, and which two
// it takes for one file.
#include <gtest/gtest.h>

#include <string>

#include "extractor/windows_name.h"

namespace {

struct WindowsNameCase {
    std::string name;
    WindowsNameProblem problem;
};

TEST(WindowsName, TakesExactlyTheNamesWindowsWritesAsTheyAre)
{
    using P = WindowsNameProblem;
    const WindowsNameCase cases[] = {
        {"README.TXT", P::none},
        {"a long name with blanks.text", P::none},
        {"Sub\\dir/file.tar.gz", P::none},
        {".profile", P::none},
        {"+,;=[]{}'`~!@#$%^&()", P::none},
        {"\x8e\x91\x97\xbf\\\x90\xe0\x96\xbe.txt", P::none}, // 資料\説明.txt
        {"\x95\x5C.TXT", P::none},                          // 表: its 0x5C is no separator
        {"\x95\x5C", P::none},
        {"\xB1\xB2\xB3", P::none}, // half-width katakana
        {"CONFIG.SYS", P::none},
        {"CONSOLE", P::none},
        {"COM10", P::none},
        {"COM0", P::none},
        {"LPT.TXT", P::none},
        {"NULL.DAT", P::none},
        {"X.CON", P::none},
        {"", P::empty_part},
        {"\\X", P::empty_part},
        {"X/", P::empty_part},
        {"A\\\\B", P::empty_part},
        {"A<B", P::bad_character},
        {"A>B", P::bad_character},
        {"C:X.TXT", P::bad_character},
        {"FILE:STREAM", P::bad_character},
        {"A\"B", P::bad_character},
        {"A|B", P::bad_character},
        {"A?", P::bad_character},
        {"*.TXT", P::bad_character},
        {"TAB\tX", P::bad_character},
        {"NL\nX", P::bad_character},
        {"DEL\x7F", P::bad_character},
        {"\x80X", P::bad_character},
        {"\xA0X", P::bad_character},
        {"\xFDX", P::bad_character},
        {"X\x81", P::bad_character},      // a lead byte at the end
        {"\x81\x20X", P::bad_character}, // 0x20 is no trail byte
        {"SUB\\A?B\\X", P::bad_character},
        {"NAME.", P::trailing_dot},
        {"NAME ", P::trailing_dot},
        {"NAME. .", P::trailing_dot},
        {"DIR.\\X", P::trailing_dot},
        {"DIR \\X", P::trailing_dot},
        {".", P::trailing_dot},
        {"..", P::trailing_dot},
        {"CON", P::device_name},
        {"con", P::device_name},
        {"NUL", P::device_name},
        {"PRN.TXT", P::device_name},
        {"AUX.DAT", P::device_name},
        {"aux.tar.gz", P::device_name},
        {"COM1.TXT", P::device_name},
        {"com9", P::device_name},
        {"LPT1", P::device_name},
        {"Lpt9.x", P::device_name},
        {"CLOCK$", P::device_name},
        {"CONIN$", P::device_name},
        {"conout$.log", P::device_name},
        {"NUL .TXT", P::device_name},
        {"CON.", P::device_name},
        {"SUB\\NUL", P::device_name},
        {"CON\\X.TXT", P::device_name},
    };
    for (const WindowsNameCase& c : cases) {
        EXPECT_EQ(windows_name_problem(c.name.c_str()), c.problem) << c.name;
        EXPECT_EQ(windows_name_is_valid(c.name.c_str()), c.problem == P::none) << c.name;
    }
}

TEST(WindowsName, EveryProblemHasItsOwnText)
{
    using P = WindowsNameProblem;
    const P problems[] = {P::none, P::empty_part, P::bad_character, P::trailing_dot, P::device_name};
    for (P a : problems) {
        EXPECT_STRNE(windows_name_problem_text(a), "");
        for (P b : problems) {
            if (a != b) {
                EXPECT_STRNE(windows_name_problem_text(a), windows_name_problem_text(b));
            }
        }
    }
}

TEST(WindowsName, NamesMatchAsWindowsFoldsThem)
{
    struct MatchCase {
        const char* a;
        const char* b;
        bool match;
    };
    const MatchCase cases[] = {
        {"ReadMe.txt", "README.TXT", true},
        {"Sub\\a.txt", "SUB/A.TXT", true},
        {"A.TXT", "B.TXT", false},
        {"A.TXT", "A.TX", false},
        {"A", "", false},
        {"\x82\x60.txt", "\x82\x81.TXT", true},   // full-width A and a
        {"\x82\x79", "\x82\x9A", true},           // full-width Z and z
        {"\x82\x60", "\x82\x82", false},          // full-width A and b
        {"\x83\x9F", "\x83\xBF", true},           // Greek Alpha and alpha
        {"\x84\x40", "\x84\x70", true},           // Cyrillic A and a
        {"\x84\x4F", "\x84\x80", true},           // Cyrillic O and o, past the missing trail 0x7F
        {"\x84\x60", "\x84\x91", true},           // Cyrillic Ya and ya
        {"\x87\x54", "\xEE\xEF", true},           // Roman numeral one and its small form
        {"\x87\x5D", "\xFA\x49", true},           // Roman numeral ten and its small IBM form
        {"\x87\x54", "\xFA\x4A", true},           // the IBM row's capital one
        {"\x87\x54", "\x87\x55", false},
        // Within a double-byte character a small letter is a trail byte, not a letter.
        {"\x83\x61.TXT", "\x83\x41.TXT", false},
        {"\x83\x61.TXT", "\x83\x61.txt", true},
        {"\x82\x60", "A", false},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(windows_names_match(c.a, c.b), c.match) << c.a << " / " << c.b;
        EXPECT_EQ(windows_names_match(c.b, c.a), c.match) << c.b << " / " << c.a;
    }
}

} // namespace
