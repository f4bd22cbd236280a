// Which member names DOS takes as they are, and why it would not take the
// others.
#include <gtest/gtest.h>

#include <string>

#include "extractor/dos_name.h"

namespace {

// One row of the table: a name and the single problem that must be reported for it. Where a name
// breaks two rules, the row also fixes which one wins: nine bytes ending in the lone lead byte
// 0x82 must give bad_character, although nine bytes are too long as well.
struct DosNameCase {
    std::string name;
    DosNameProblem problem;
};

// The device rows go with near misses. COM1, COM9.BIN and AUX as a directory part are devices,
// while COM10, LPT0.TXT and CLOCK without its $ are plain names. "NUL." must give device_name
// although "A." gives not_8_3, so a device name outranks the shape of the name.
TEST(DosName, TakesExactlyTheNamesDosKeepsAsTheyAre)
{
    using P = DosNameProblem;
    // Lengths count bytes, not characters: four double-byte characters fill the eight places, a
    // fifth makes ten bytes and not_8_3. When adding a row, mind that a C++ hex escape swallows
    // every hex digit after it, so no digit or letter A to F may follow one directly.
    const DosNameCase cases[] = {
        {"README.TXT", P::none},
        {"A", P::none},
        {"ABCDEFGH.IJK", P::none},
        {"SUB\\FILE.TXT", P::none},
        {"SUB/FILE.TXT", P::none},
        {"A1\\B2\\C3.D", P::none},
        {"$#&!@%'`.~^_", P::none},
        {"{}()-.123", P::none},
        {"\x93\xfa\x96\x7b\x8c\xea.TXT", P::none},         // 日本語: six bytes
        {"\x95\x5C.TXT", P::none},                         // 表: its 0x5C is no separator
        {"\x95\x5C\\X", P::none},                          // a real separator after it
        {"\xB1\xB2\xB3.\xB4", P::none},                    // half-width katakana
        {"\x93\xfa\x96\x7b\x8c\xea\x82\xcc.TXT", P::none}, // eight bytes of pairs
        {"CONFIG.SYS", P::none},
        {"COM10", P::none},
        {"LPT0.TXT", P::none},
        {"COM.TXT", P::none},
        {"NULL", P::none},
        {"CLOCK", P::none},
        {"", P::empty_part},
        {"\\X.TXT", P::empty_part},
        {"X\\", P::empty_part},
        {"A\\\\B", P::empty_part},
        {"ABCDEFGHI.TXT", P::not_8_3},
        {"A.TEXT", P::not_8_3},
        {"A.B.C", P::not_8_3},
        {"A.", P::not_8_3},
        {".PROFILE", P::not_8_3},
        {".", P::not_8_3},
        {"A\\.\\B", P::not_8_3},
        {"LONGDIRNAME\\A.TXT", P::not_8_3},
        {"\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x82.TXT", P::bad_character}, // a lead byte with no trail
        {"\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x82\xcc.TXT", P::not_8_3},   // ten bytes
        {"A B.TXT", P::bad_character},
        {"A+B.TXT", P::bad_character},
        {"A,B", P::bad_character},
        {"A;B", P::bad_character},
        {"A=B", P::bad_character},
        {"A[1]", P::bad_character},
        {"A|B", P::bad_character},
        {"A\"B", P::bad_character},
        {"A*", P::bad_character},
        {"A?", P::bad_character},
        {"A<B", P::bad_character},
        {"C:X.TXT", P::bad_character},
        {"TAB\tX", P::bad_character},
        {"DEL\x7F", P::bad_character},
        {"\x80X", P::bad_character},
        {"\xA0X", P::bad_character},
        {"\xFDX", P::bad_character},
        {"\x81", P::bad_character},      // a lead byte at the end
        {"\x81\x20X", P::bad_character}, // 0x20 is no trail byte
        {"readme.txt", P::none}, // DOS makes it README.TXT
        {"SUB\\File.TXT", P::none},
        {"CON", P::device_name},
        {"con", P::device_name},
        {"CON.TXT", P::device_name},
        {"SUB\\PRN", P::device_name},
        {"AUX\\X.TXT", P::device_name},
        {"NUL.", P::device_name},
        {"COM1", P::device_name},
        {"COM9.BIN", P::device_name},
        {"LPT1", P::device_name},
        {"lpt9.x", P::device_name},
        {"CLOCK$", P::device_name},
        {"CLOCK$.DAT", P::device_name},
    };
    for (const DosNameCase& c : cases) {
        EXPECT_EQ(dos_name_problem(c.name.c_str()), c.problem) << c.name;
        EXPECT_EQ(dos_name_is_valid(c.name.c_str()), c.problem == P::none) << c.name;
    }
}

TEST(DosName, EveryProblemHasItsOwnText)
{
    using P = DosNameProblem;
    // Written out by hand: a new problem gets its text checked only once it is added here.
    const P problems[] = {P::none, P::empty_part, P::not_8_3, P::bad_character, P::device_name};
    for (P a : problems) {
        EXPECT_STRNE(dos_name_problem_text(a), "");
        for (P b : problems) {
            if (a != b) {
                // Compares characters, not pointers, so two problems with the same wording fail
                // even if their strings are stored apart.
                EXPECT_STRNE(dos_name_problem_text(a), dos_name_problem_text(b));
            }
        }
    }
}

// Letter case and the kind of separator must not matter, but length must: "A.TX" is a mere
// beginning of "A.TXT" and does not match it.
TEST(DosName, NamesMatchAsDosStoresThem)
{
    struct MatchCase {
        const char* a;
        const char* b;
        bool match;
    };
    const MatchCase cases[] = {
        {"README.TXT", "README.TXT", true},
        {"readme.txt", "README.TXT", true},
        {"Sub\\a.txt", "SUB/A.TXT", true},
        {"UNSEAL00.$$$", "unseal00.$$$", true},
        {"A.TXT", "B.TXT", false},
        {"A.TXT", "A.TX", false},
        {"A", "", false},
        // Within a double-byte character a small letter is a trail byte, not a letter.
        {"\x83\x61.TXT", "\x83\x41.TXT", false},
        {"\x83\x61.TXT", "\x83\x61.txt", true},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(dos_names_match(c.a, c.b), c.match) << c.a << " / " << c.b;
        // The swapped order catches a comparison that stops at the end of its first name: ""
        // against "A" would then pass as a match.
        EXPECT_EQ(dos_names_match(c.b, c.a), c.match) << c.b << " / " << c.a;
    }
}

} // namespace
