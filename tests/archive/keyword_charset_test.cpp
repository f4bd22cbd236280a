// The keyword in the Shift_JIS that a DOS self-extractor's user types, and
// reading with the forms it may have been sealed with.
#include "archive/keyword_charset.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "archive/seal_error.h"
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

TEST(KeywordsToTry, TheTypedOneThenItsShiftJisFormWhereADosUnsealMayRead)
{
    struct Case {
        std::string typed;
        ArchiveKind kind;
        std::vector<std::string> tried;
    };
    const Case cases[] = {
        {sakura_utf8, ArchiveKind::dos_self_extractor, {sakura_utf8, sakura_sjis}},
        {sakura_utf8, ArchiveKind::image, {sakura_utf8, sakura_sjis}},
        {sakura_utf8, ArchiveKind::image_or_program, {sakura_utf8, sakura_sjis}},
        {sakura_utf8, ArchiveKind::self_extractor, {sakura_utf8, sakura_sjis}},
        {sakura_utf8, ArchiveKind::linux_self_extractor, {sakura_utf8}},
        {"Secret-1", ArchiveKind::dos_self_extractor, {"Secret-1"}},
        {sakura_sjis, ArchiveKind::dos_self_extractor, {sakura_sjis}},
        {"a\xf0\x9f\x98\x80", ArchiveKind::dos_self_extractor, {"a\xf0\x9f\x98\x80"}},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(keywords_to_try(entry.typed, KeywordCharset::utf8, entry.kind), entry.tried) << entry.typed;
    }
}

std::vector<uint8_t> bytes_of(const std::string& text)
{
    return {text.begin(), text.end()};
}

TEST(ReadArchiveTrying, TheFirstKeywordThatDeciphersIsRead)
{
    const std::string plain = archive({stored("A.TXT", "sealed with one form")});
    const std::vector<std::string> both = {sakura_utf8, sakura_sjis};
    // Sealed with either form (the first before seal converted keywords for
    // DOS): read either way, the second after the first has failed.
    for (const std::string& sealed_with : both) {
        std::vector<MemberEntry> members =
            read_archive_trying(bytes_of(encipher(plain, sealed_with)), both, ArchiveKind::dos_self_extractor,
                                ReadDepth::data);
        ASSERT_EQ(members.size(), 1U);
        EXPECT_EQ(std::string(members[0].data.begin(), members[0].data.end()), "sealed with one form");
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
        read_archive_trying(std::vector<uint8_t>(other), both, ArchiveKind::dos_self_extractor, ReadDepth::headers);
        ADD_FAILURE() << "read with neither keyword";
    } catch (const ArchiveError& error) {
        EXPECT_EQ(error.failure, ArchiveFailure::wrong_keyword);
        EXPECT_EQ(error.what(), single);
    }
}

} // namespace
