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
        {"LONGNAME1.TXT", "name 'LONGNAME1.TXT' is not a DOS name: not an 8.3 name, which is up to 8 bytes "
                          "before the dot (4 full-width characters) and 3 after it"},
        {"議事録2027年1月.txt", "up to 8 bytes before the dot (4 full-width characters)"}, // 15 bytes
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
// keeping as many whole characters as the 8.3 bytes hold, and every
// refused name is told at once.
TEST(DosName, SuggestsANameDosTakesForEachRefusedOne)
{
    struct Case {
        std::string given;
        std::string suggested; // as shown, in UTF-8
    };
    const Case cases[] = {
        {"LONGNAME123.TXT", "LONGNAME.TXT"},
        {"two.words.txt", "TWOWORDS.TXT"},
        {"long file name.html", "LONGFILE.HTM"},
        {"CON.TXT", "CON_.TXT"},
        {"docs/Release Notes/a+b.txt", "DOCS/RELEASEN/AB.TXT"},
        {"議事録 2027年1月.txt", "議事録20.TXT"},
        {"深い フォルダ/メモ.txt", "深いフォ/メモ.TXT"},
        {"日本語の文書.txt", "日本語の.TXT"},
        {"abc日本語.txt", "ABC日本.TXT"},          // 語 would be the ninth and tenth bytes
        {"報告.テキスト", "報告.テ"},              // キ would be the fourth and fifth
        {"ｱｲｳｴｵｶｷｸｹ.txt", "ｱｲｳｴｵｶｷｸ.TXT"},       // half-width katakana: a byte each
        {"表 ソ.txt", "表ソ.TXT"},                  // trail bytes 0x5C, no separators
        {"　全角.txt", "全角.TXT"},                 // a full-width blank left out
        {"ａｂｃ.txt", "ａｂｃ.TXT"},               // full-width letters as they are
        {"😀 smile.txt", "SMILE.TXT"},             // no Shift_JIS form
        {"😀.txt", "FILE.TXT"},
        {"nul.テキ", "NUL_.テ"},
        {"GOOD.TXT", "GOOD~1.TXT"},                 // GOOD.TXT is taken
        {"Good.txt", "GOOD~2.TXT"},                 // and so is its first suggestion
        {"議事録議事録.txt", "議事録議.TXT"},
        {"議事録議事.txt", "議事録~1.TXT"},         // its tail in the room of a whole character
        {"X議事録議事.txt", "X議事録.TXT"},
        {"X議事録.txt", "X議事~1.TXT"},             // 録 would be cut in half
    };
    std::vector<std::string> taken = {"GOOD.TXT"};
    for (const Case& entry : cases) {
        const std::string name = dos_name_for(entry.given, "UTF-8", taken);
        EXPECT_EQ(shown_name(name, "UTF-8"), entry.suggested) << entry.given;
        EXPECT_TRUE(dos_name_is_valid(name.c_str())) << entry.given;
        EXPECT_EQ(archive_name(shown_name(name, "UTF-8"), "UTF-8"), name) << entry.given;
    }
    // In the locale's character set, read and shown.
    std::vector<std::string> none;
    const std::string euc_name = dos_name_for("\xbf\xbc\xa4\xa4 \xa5\xd5\xa5\xa9\xa5\xeb\xa5\xc0/\xa5\xe1\xa5\xe2.txt",
                                              "EUC-JP", none);
    EXPECT_EQ(shown_name(euc_name, "EUC-JP"), "\xbf\xbc\xa4\xa4\xa5\xd5\xa5\xa9/\xa5\xe1\xa5\xe2.TXT");

    try {
        SealPlan plan;
        plan.target = stub_kind_for(ArchiveKind::dos_self_extractor);
        add_all_to_seal(plan, {"GOOD.TXT", "LONGNAME123.TXT", "CON.TXT", "good.txt", "議事録 2027年1月.txt"}, "UTF-8");
        ADD_FAILURE() << "the names were taken";
    } catch (const SealError& error) {
        const std::string said = error.what();
        for (const char* part : {"'LONGNAME123.TXT' is not a DOS name: not an 8.3 name, which is up to 8 bytes before "
                                 "the dot (4 full-width characters) and 3 after it (a DOS name for it: LONGNAME.TXT)",
                                 "\nname 'CON.TXT' is not a DOS name: a DOS device name (a DOS name for it: CON_.TXT)",
                                 "\n'GOOD.TXT' and 'good.txt' differ only in the case of letters",
                                 "(a DOS name for it: GOOD~1.TXT)",
                                 "\nname '議事録 2027年1月.txt' is not a DOS name: a character DOS does not take in "
                                 "names (a DOS name for it: 議事録20.TXT)"}) {
            EXPECT_NE(said.find(part), std::string::npos) << said;
        }
    }
    SealPlan for_linux;
    EXPECT_NO_THROW(add_all_to_seal(for_linux, {"LONGNAME123.TXT", "CON.TXT"}, "UTF-8"));
    EXPECT_EQ(for_linux.members.size(), 2U);
}

// With dos_names, each name refused for DOS goes in under its suggestion,
// which no name given takes, and the renaming is told; a file named twice
// is still refused.
TEST(DosName, SealsUnderTheSuggestedNamesWhenAsked)
{
    SealPlan plan;
    plan.target = stub_kind_for(ArchiveKind::dos_self_extractor);
    plan.dos_names = true;
    add_all_to_seal(plan, {"議事録 2027年1月.txt", "深い フォルダ/メモ.txt", "メモ.txt", "memo.TXT", "MEMO.txt",
                           "LONGNAME.TXT", "long name.txt"},
                    "UTF-8");
    std::vector<std::string> stored;
    for (const MemberInput& member : plan.members) {
        stored.push_back(shown_name(member.name, "UTF-8"));
    }
    const std::vector<std::string> expected = {"議事録20.TXT", "深いフォ/メモ.TXT", "メモ.txt", "memo.TXT",
                                               "MEMO~1.TXT",   "LONGNAME.TXT",      "LONGNA~1.TXT"};
    EXPECT_EQ(stored, expected);
    const std::vector<std::string> renamings = {
        "議事録 2027年1月.txt sealed as 議事録20.TXT", "深い フォルダ/メモ.txt sealed as 深いフォ/メモ.TXT",
        "MEMO.txt sealed as MEMO~1.TXT", "long name.txt sealed as LONGNA~1.TXT"};
    EXPECT_EQ(plan.renamings, renamings);
    EXPECT_EQ(plan.given[0], "議事録 2027年1月.txt"); // the file to read, and the name in messages
    EXPECT_NO_THROW(check_plan_names(plan));

    SealPlan twice;
    twice.target = plan.target;
    twice.dos_names = true;
    EXPECT_THROW(add_all_to_seal(twice, {"A.TXT", "./A.TXT"}, "UTF-8"), SealError);
    SealPlan for_linux;
    for_linux.dos_names = true;
    add_all_to_seal(for_linux, {"long name.txt"}, "UTF-8");
    EXPECT_EQ(for_linux.members[0].name, "long name.txt");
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
