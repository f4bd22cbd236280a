#include "archive/names.h"

#include <gtest/gtest.h>
#include <string>

#include "archive/seal_error.h"
#include "archive/sealing.h"
#include "extractor/dos_name.h"

namespace {

struct Outcome {
    std::string name;
    std::string refusal;
};

Outcome convert(const std::string& argument)
{
    try {
        return {archive_name(argument, "UTF-8"), ""};
    } catch (const SealError& error) {
        return {"", error.what()};
    }
}

TEST(ArchiveName, StoresRelativePathsWithBackslashesInShiftJis)
{
    struct Case {
        std::string argument;
        std::string stored;
    };
    const Case cases[] = {
        {"README.TXT", "README.TXT"},
        {"docs/a.txt", "docs\\a.txt"},
        {"./docs//deep/./a.txt", "docs\\deep\\a.txt"},
        {"\xe6\x97\xa5\xe6\x9c\xac.TXT", "\x93\xfa\x96\x7b.TXT"}, // 日本 (its second trail byte is 0x7B)
        {"\xe8\xa1\xa8/x", "\x95\x5c\\x"},                        // 表: a trail byte 0x5C, then a separator
        {"\xef\xbd\xb1", "\xb1"},                                 // half-width katakana
        {std::string(233, 'n'), std::string(233, 'n')},
        {"..a/b../ /c", "..a\\b..\\ \\c"}, // dots beside other bytes, a blank
    };
    for (const Case& entry : cases) {
        Outcome outcome = convert(entry.argument);
        EXPECT_EQ(outcome.refusal, "") << entry.argument;
        EXPECT_EQ(outcome.name, entry.stored) << entry.argument;
    }
}

TEST(ArchiveName, RefusesNamesThatLeaveTheDirectoryOrCannotBeStored)
{
    struct Case {
        std::string argument;
        const char* refusal_part;
    };
    const Case cases[] = {
        {"", "empty"},
        {"/etc/passwd", "is absolute"},
        {"../x", "'..'"},
        {"a/../../b", "'..'"},
        {"a/..", "'..'"},
        {"a\\b", "backslash"},
        {"C:AUTOEXEC.BAT", "colon"},
        {".", "names no file"},
        {"./", "names no file"},
        {"\xf0\x9f\x98\x80.txt", "cannot be converted to Shift_JIS"}, // not in CP932
        {"\xff\xfe.txt", "cannot be converted to Shift_JIS"},         // not UTF-8
        {std::string(234, 'n'), "234 bytes in Shift_JIS, 1 over the 233-byte limit"},
        {"a\xc2\xa5"
         "b",
         "becomes '\\' in Shift_JIS"}, // the yen sign converts to 0x5C
        {"docs/\xc2\xa5", "becomes '\\' in Shift_JIS"},
        {"...", "only dots and blanks"}, // unseal reads these as a step up or as no file
        {"a/.. /b", "only dots and blanks"},
        {"a/. .", "only dots and blanks"},
        {"a/ .", "only dots and blanks"},
        {"a/ ./b", "only dots and blanks"}, // unseal could make no directory " ."
    };
    for (const Case& entry : cases) {
        Outcome outcome = convert(entry.argument);
        EXPECT_NE(outcome.refusal.find(entry.refusal_part), std::string::npos)
            << entry.argument << " -> " << outcome.refusal;
    }
}

TEST(ArchiveName, CountsTheLimitInShiftJisBytes)
{
    // 117 kanji are 351 bytes of UTF-8 but 234 of Shift_JIS.
    std::string kanji;
    for (int count = 0; count < 117; ++count) {
        kanji += "\xe6\x97\xa5";
    }
    EXPECT_NE(convert(kanji).refusal.find("234 bytes in Shift_JIS, 1 over"), std::string::npos);
    EXPECT_EQ(convert(kanji.substr(3)).name.size(), 232U);
}

// For a DOS stub: the stored name as DOS would create it, or a refusal
// naming the file and the rule it breaks.
TEST(DosName, RefusesWhatDosWouldChangeAndNamesTheFile)
{
    struct Case {
        std::string argument;
        const char* refusal; // empty: taken
    };
    const Case cases[] = {
        {"README.TXT", ""},
        {"SUB/DEEP/A", ""},
        {"\xe6\x97\xa5\xe6\x9c\xac.TXT", ""}, // two kanji: four bytes of the eight
        {"readme.txt", ""}, // DOS makes it README.TXT
        {"LONGNAME1.TXT", "name 'LONGNAME1.TXT' is not a DOS name: not an 8.3 name"},
        {"A.HTML", "not an 8.3 name"},
        {"SUB/NUL.TXT", "name 'SUB/NUL.TXT' is not a DOS name: a DOS device name"},
        {"COM1", "a DOS device name"},
        {"A+B.TXT", "a character DOS does not take in names"},
        {"A B", "a character DOS does not take in names"},
    };
    for (const Case& entry : cases) {
        std::string refusal;
        try {
            check_dos_name(archive_name(entry.argument, "UTF-8"), entry.argument);
        } catch (const SealError& error) {
            refusal = error.what();
        }
        EXPECT_NE(refusal.find(entry.refusal), std::string::npos) << entry.argument << " -> " << refusal;
        EXPECT_EQ(refusal.empty(), *entry.refusal == '\0') << entry.argument << " -> " << refusal;
    }
}

// A name refused for DOS gets one that DOS takes, unlike the other names,
// and every refused name is told at once.
TEST(DosName, SuggestsANameDosTakesForEachRefusedOne)
{
    struct Case {
        std::string given;
        std::string suggested;
    };
    const Case cases[] = {
        {"LONGNAME123.TXT", "LONGNAME.TXT"},
        {"two.words.txt", "TWOWORDS.TXT"},
        {"long file name.html", "LONGFILE.HTM"},
        {"CON.TXT", "CON_.TXT"},
        {"docs/Release Notes/a+b.txt", "DOCS/RELEASEN/AB.TXT"},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt", "FILE.TXT"}, // no ASCII to keep
        {"GOOD.TXT", "GOOD~1.TXT"},                                       // GOOD.TXT is taken
        {"Good.txt", "GOOD~2.TXT"},                                       // and so is its first suggestion
    };
    std::vector<std::string> taken = {"GOOD.TXT"};
    for (const Case& entry : cases) {
        const std::string name = dos_name_for(entry.given, taken);
        EXPECT_EQ(name, entry.suggested) << entry.given;
        EXPECT_TRUE(dos_name_is_valid(name.c_str())) << name;
    }

    try {
        SealPlan plan;
        plan.target = stub_kind_for(ArchiveKind::dos_self_extractor);
        add_all_to_seal(plan, {"GOOD.TXT", "LONGNAME123.TXT", "CON.TXT", "good.txt"}, "UTF-8");
        ADD_FAILURE() << "the names were taken";
    } catch (const SealError& error) {
        const std::string said = error.what();
        for (const char* part : {"'LONGNAME123.TXT' is not a DOS name: not an 8.3 name (a DOS name for it: LONGNAME.TXT)",
                                 "\nname 'CON.TXT' is not a DOS name: a DOS device name (a DOS name for it: CON_.TXT)",
                                 "\n'GOOD.TXT' and 'good.txt' differ only in the case of letters"}) {
            EXPECT_NE(said.find(part), std::string::npos) << said;
        }
    }
    SealPlan for_linux;
    EXPECT_NO_THROW(add_all_to_seal(for_linux, {"LONGNAME123.TXT", "CON.TXT"}, "UTF-8"));
    EXPECT_EQ(for_linux.members.size(), 2U);
}

// Sealing for Windows refuses, every one at once, the names that the
// Windows unseal would not write as they are listed.
TEST(WindowsName, SealingRefusesWhatWindowsWouldNotWriteAsListed)
{
    try {
        SealPlan plan;
        plan.target = stub_kind_for(ArchiveKind::windows_self_extractor);
        add_all_to_seal(plan,
                        {"Long name.text", "aux.dat", "dir/COM1.TXT", "trailing.", "trailing ", "a|b", "a?b",
                         "Case.txt", "CASE.TXT", "\xef\xbc\xa1.txt", "\xef\xbd\x81.txt"},
                        "UTF-8");
        ADD_FAILURE() << "the names were taken";
    } catch (const SealError& error) {
        const std::string said = error.what();
        for (const char* part : {"name 'aux.dat' would not be extracted: not a name Windows writes as it is listed "
                                 "(a Windows device name)",
                                 "\nname 'dir/COM1.TXT' would not", "\nname 'trailing.' would not",
                                 "\nname 'trailing ' would not", "\nname 'a|b' would not", "\nname 'a?b' would not",
                                 "\n'Case.txt' and 'CASE.TXT' differ only in the case of letters and would be one "
                                 "file on Windows",
                                 "\n'\xef\xbc\xa1.txt' and '\xef\xbd\x81.txt' differ only in the case"}) {
            EXPECT_NE(said.find(part), std::string::npos) << part << " in " << said;
        }
        EXPECT_EQ(said.find("Long name"), std::string::npos) << said;
    }
}

} // namespace
