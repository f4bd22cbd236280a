// The keyword in the Shift_JIS that a DOS self-extractor's user types, and
// reading with the forms it may have been sealed with.
#include "archive/keyword_charset.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "archive/seal_error.h"
#include "tests/archive/two_form_image.h"
#include "tests/extractor/archive_image.h"

using namespace unseal_test;

namespace {

const std::string sakura_utf8 = "\xe3\x81\x95\xe3\x81\x8f\xe3\x82\x89";
const std::string sakura_sjis = "\x82\xb3\x82\xad\x82\xe7";

std::string printable_ascii()
{
    std::string text;
    for (char c = ' '; c <= '~'; ++c) {
        text.push_back(c);
    }
    return text;
}

TEST(DosKeyword, ConvertsWhatADosUserTypesAndRefusesTheRest)
{
    struct Case {
        std::string typed;
        KeywordCharset charset;
        std::string sjis;    // when taken
        const char* refusal; // a part of the message when refused, else ""
    };
    const Case cases[] = {
        {printable_ascii(), KeywordCharset::utf8, printable_ascii(), ""},
        {sakura_utf8, KeywordCharset::utf8, sakura_sjis, ""},
        {"Sakura \xe6\xa1\x9c", KeywordCharset::utf8, "Sakura \x8d\xf7", ""},               // 桜
        {"\xef\xbd\xbb\xef\xbd\xb8\xef\xbe\x97", KeywordCharset::utf8, "\xbb\xb8\xd7", ""}, // ｻｸﾗ
        {"\xe2\x91\xa0", KeywordCharset::utf8, "\x87\x40", ""},                              // ①
        // Not well-formed UTF-8: Shift_JIS already (a keyword file for DOS),
        // a sequence cut short; kept as they are.
        {sakura_sjis, KeywordCharset::utf8, sakura_sjis, ""},
        {"ab\xe3\x81", KeywordCharset::utf8, "ab\xe3\x81", ""},
        {"\xc0\xaf", KeywordCharset::utf8, "\xc0\xaf", ""},
        // Typed under a Shift_JIS locale: what DOS takes already.
        {sakura_sjis, KeywordCharset::shift_jis, sakura_sjis, ""},
        {sakura_utf8, KeywordCharset::shift_jis, sakura_utf8, ""},
        {"a\xf0\x9f\x98\x80", KeywordCharset::utf8, "",
         "the keyword holds U+1F600 (\xf0\x9f\x98\x80), which code page 932 lacks: a DOS user could not type it"},
        {"\xf0\xa0\x80\x8b" + sakura_utf8, KeywordCharset::utf8, "", "U+2000B (\xf0\xa0\x80\x8b)"}, // 𠀋
        {"caf\xc3\xa9", KeywordCharset::utf8, "", "U+00E9 (\xc3\xa9)"},
    };
    for (const Case& entry : cases) {
        try {
            EXPECT_EQ(dos_keyword(entry.typed, entry.charset), entry.sjis) << entry.typed;
            EXPECT_STREQ(entry.refusal, "") << entry.typed << ": taken";
        } catch (const SealError& error) {
            EXPECT_NE(entry.refusal[0], '\0') << entry.typed << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find(entry.refusal), std::string::npos) << error.what();
        }
    }
}

std::vector<std::string> bytes_of_forms(const std::vector<KeywordForm>& forms)
{
    std::vector<std::string> bytes;
    for (const KeywordForm& form : forms) {
        bytes.push_back(form.bytes);
    }
    return bytes;
}

TEST(KeywordsToTry, OneFormForEachTargetAndEveryFormWhereTheFileDoesNotSay)
{
    struct Case {
        std::string typed;
        KeywordForms forms;
        std::vector<std::string> tried; // empty: refused as a wrong keyword
    };
    const std::string emoji = "a\xf0\x9f\x98\x80";
    const Case cases[] = {
        {sakura_utf8, KeywordForms::dos_form, {sakura_sjis}},
        {sakura_utf8, KeywordForms::linux_form, {sakura_utf8}},
        {sakura_utf8, KeywordForms::every_form, {sakura_utf8, sakura_sjis}},
        {"Secret-1", KeywordForms::dos_form, {"Secret-1"}},
        {"Secret-1", KeywordForms::every_form, {"Secret-1"}},
        {sakura_sjis, KeywordForms::dos_form, {sakura_sjis}},
        {sakura_sjis, KeywordForms::every_form, {sakura_sjis}},
        {emoji, KeywordForms::linux_form, {emoji}},
        {emoji, KeywordForms::every_form, {emoji}},
        {emoji, KeywordForms::dos_form, {}},
    };
    for (const Case& entry : cases) {
        try {
            std::vector<KeywordForm> forms = keywords_to_try(entry.typed, KeywordCharset::utf8, entry.forms);
            EXPECT_EQ(bytes_of_forms(forms), entry.tried) << entry.typed;
            // Sealing for a target uses the one form that reading it does.
            if (entry.forms != KeywordForms::every_form) {
                EXPECT_EQ(forms[0].bytes, target_keyword(entry.typed, KeywordCharset::utf8, entry.forms));
            }
        } catch (const ArchiveError& error) {
            EXPECT_TRUE(entry.tried.empty()) << entry.typed << ": " << error.what();
            EXPECT_EQ(error.failure, ArchiveFailure::wrong_keyword);
        }
    }
}

TEST(KeywordFormsOf, ByWhatMadeTheFile)
{
    struct Case {
        ArchiveKind kind;
        const char* made_by;
        bool foreign;
        KeywordForms forms;
    };
    const Case cases[] = {
        {ArchiveKind::linux_self_extractor, nullptr, false, KeywordForms::linux_form},
        {ArchiveKind::linux_self_extractor, "1.0", false, KeywordForms::linux_form},
        {ArchiveKind::dos_self_extractor, nullptr, false, KeywordForms::dos_form},
        {ArchiveKind::dos_self_extractor, "1.0", false, KeywordForms::every_form},
        {ArchiveKind::dos_self_extractor, nullptr, true, KeywordForms::every_form},
        // The Windows unseal reads what a code page 932 console gives.
        {ArchiveKind::windows_self_extractor, nullptr, false, KeywordForms::dos_form},
        {ArchiveKind::windows_self_extractor, nullptr, true, KeywordForms::every_form},
        {ArchiveKind::self_extractor, nullptr, true, KeywordForms::every_form},
        {ArchiveKind::image, nullptr, false, KeywordForms::every_form},
        {ArchiveKind::image_or_program, nullptr, false, KeywordForms::every_form},
    };
    for (const Case& entry : cases) {
        LocatedImage located{entry.kind, {}};
        located.made_by = entry.made_by;
        located.foreign_program = entry.foreign;
        EXPECT_EQ(keyword_forms_of(located), entry.forms)
            << static_cast<int>(entry.kind) << (entry.made_by ? entry.made_by : "") << entry.foreign;
    }
}

std::vector<uint8_t> bytes_of(const std::string& text)
{
    return {text.begin(), text.end()};
}

const std::vector<KeywordForm> sakura_forms = {{sakura_utf8, "as typed"}, {sakura_sjis, "in code page 932"}};

TEST(ReadArchiveTrying, TheOneFormThatReadsIsRead)
{
    const std::string plain = archive({stored("A.TXT", "sealed with one form")});
    // Sealed with either form (the first before seal converted keywords for
    // DOS): read either way, the second after the first has failed.
    for (size_t sealed_with = 0; sealed_with < sakura_forms.size(); ++sealed_with) {
        size_t read_with = 9;
        std::vector<MemberEntry> members =
            read_archive_trying(bytes_of(encipher(plain, sakura_forms[sealed_with].bytes)), sakura_forms,
                                ArchiveKind::dos_self_extractor, ReadDepth::data, {}, &read_with);
        ASSERT_EQ(members.size(), 1U);
        EXPECT_EQ(std::string(members[0].data.begin(), members[0].data.end()), "sealed with one form");
        EXPECT_EQ(read_with, sealed_with);
    }
    // Neither: the message of a single wrong keyword.
    const std::vector<uint8_t> other = bytes_of(encipher(plain, "another"));
    std::string single;
    try {
        read_archive(other, sakura_utf8, ArchiveKind::dos_self_extractor, ReadDepth::headers);
    } catch (const ArchiveError& error) {
        single = error.what();
    }
    try {
        read_archive_trying(std::vector<uint8_t>(other), sakura_forms, ArchiveKind::dos_self_extractor,
                            ReadDepth::headers);
        ADD_FAILURE() << "read with neither keyword";
    } catch (const ArchiveError& error) {
        EXPECT_EQ(error.failure, ArchiveFailure::wrong_keyword);
        EXPECT_EQ(error.what(), single);
    }
    // Damaged after its first member under the one form that reads: that
    // damage, whichever form comes first.
    const std::string cut = archive({stored("A.TXT", "one"), stored("B.TXT", "two")});
    for (const KeywordForm& form : sakura_forms) {
        std::string image = encipher(cut.substr(0, cut.size() - 4), form.bytes);
        try {
            read_archive_trying(bytes_of(image), sakura_forms, ArchiveKind::image, ReadDepth::headers);
            ADD_FAILURE() << form.name << ": a cut archive read";
        } catch (const ArchiveError& error) {
            EXPECT_EQ(error.failure, ArchiveFailure::damaged) << form.name << ": " << error.what();
        }
    }
}

std::vector<std::string> names_of(const std::vector<MemberEntry>& members)
{
    std::vector<std::string> names;
    for (const MemberEntry& member : members) {
        EXPECT_TRUE(member.problem.empty()) << member.name << ": " << member.problem;
        names.push_back(member.name);
    }
    return names;
}

// One image, two whole archives: each form alone reads its own, and
// running a DOS self-extractor writes the code page 932 form's.
TEST(TwoFormImage, RefusedWhereBothFormsAreTriedAndReadAsDosReadsIt)
{
    const std::vector<uint8_t> image = two_form::image();
    const std::vector<KeywordForm> forms =
        keywords_to_try(two_form::keyword_utf8, KeywordCharset::utf8, KeywordForms::every_form);
    ASSERT_EQ(bytes_of_forms(forms), (std::vector<std::string>{two_form::keyword_utf8, two_form::keyword_cp932}));
    EXPECT_EQ(names_of(read_archive(image, two_form::keyword_utf8, ArchiveKind::image, ReadDepth::data)),
              two_form::names_utf8);
    EXPECT_EQ(names_of(read_archive(image, two_form::keyword_cp932, ArchiveKind::image, ReadDepth::data)),
              two_form::names_cp932);

    // Damaged at its end under both forms, it still holds two archives,
    // also where the members before damage would be taken.
    std::vector<uint8_t> damaged = image;
    damaged.back() ^= 0x5A;
    std::optional<ArchiveError> stop;
    ReadLimits salvaging;
    salvaging.damage_stop = &stop;
    for (ArchiveKind kind : {ArchiveKind::image, ArchiveKind::dos_self_extractor, ArchiveKind::self_extractor}) {
        for (const std::vector<uint8_t>* file : {&image, static_cast<const std::vector<uint8_t>*>(&damaged)}) {
            for (ReadDepth depth : {ReadDepth::headers, ReadDepth::data}) {
                try {
                    read_archive_trying(std::vector<uint8_t>(*file), forms, kind, depth,
                                        file == &damaged ? salvaging : ReadLimits{});
                    ADD_FAILURE() << "read as one archive";
                } catch (const ArchiveError& error) {
                    EXPECT_EQ(error.failure, ArchiveFailure::two_keyword_forms) << error.what();
                    EXPECT_STREQ(error.what(),
                                 "two archives in one: one reads with the keyword's bytes as typed and another "
                                 "with its code page 932 (Shift_JIS) form, which a DOS user types; what running "
                                 "it writes depends on the form its user types, so nothing is read from it");
                }
            }
        }
    }
    EXPECT_TRUE(stop) << "the damage did not stop a walk after whole members";
    // In this release's DOS self-extractor: the form its user types, only.
    const std::vector<KeywordForm> dos =
        keywords_to_try(two_form::keyword_utf8, KeywordCharset::utf8, KeywordForms::dos_form);
    EXPECT_EQ(names_of(read_archive_trying(std::vector<uint8_t>(image), dos, ArchiveKind::dos_self_extractor,
                                           ReadDepth::data)),
              two_form::names_cp932);
}

} // namespace
