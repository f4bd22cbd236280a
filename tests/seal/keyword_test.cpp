/*
 * Holds keywords to the limits of what can be typed back later, and the reading of one from a file
 * to its first line. Refusals are compared by their full message, so a change of wording in
 * check_keyword shows up here.
 */
#include "seal/keyword.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "archive/seal_error.h"

namespace {

// Gives the message of the refusal, or "" when check_keyword returns normally. An exception of
// another type passes through and fails the test.
std::string refusal(const std::string& keyword)
{
    try {
        check_keyword(keyword);
    } catch (const SealError& error) {
        return error.what();
    }
    return "";
}

TEST(Keyword, TakesWhatUnsealCanReadAndRefusesTheRest)
{
    struct Case {
        std::string keyword;
        const char* refusal; // "" when taken
    };
    // The limit counts bytes, not characters: 78 pass and 79 are reported as 1 over. The NUL case
    // needs its explicit length, or the string would end at "a" and be taken.
    const Case cases[] = {
        {"a", ""},
        {std::string(78, 'k'), ""},
        {"\xe5\x90\x88\xe8\xa8\x80\xe8\x91\x89", ""}, // bytes beyond ASCII are taken as they are
        {"with space\t", ""},
        {"", "the keyword is empty"},
        {std::string(79, 'k'), "the keyword is 79 bytes, 1 over the 78-byte limit"},
        {std::string(100, 'k'), "the keyword is 100 bytes, 22 over the 78-byte limit"},
        {"ab\ncd", "the keyword holds a line feed, which unseal cannot read"},
        {"abcd\r", "the keyword holds a carriage return, which unseal cannot read"},
        {"a\x1A", "the keyword holds a 0x1A byte, which unseal cannot read"},
        {std::string("a\0b", 3), "the keyword holds a NUL byte, which unseal cannot read"},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(refusal(entry.keyword), entry.refusal) << entry.keyword;
    }
}

TEST(Keyword, ReadsTheFirstLineWithoutItsNewline)
{
    struct Case {
        std::string content;
        std::string line;
    };
    const Case cases[] = {
        {"secret\nsecond line\n", "secret"},
        {"no newline", "no newline"},
        {"\nlater", ""},
        {"", ""},
        {"cr\r\n", "cr\r"}, // kept, so that the check refuses it
    };
    for (const Case& entry : cases) {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::fwrite(entry.content.data(), 1, entry.content.size(), file);
        // The stream was just written, so it must be repositioned before it may be read, and the
        // reading has to begin at the first byte.
        std::rewind(file);
        EXPECT_EQ(read_first_line(file), entry.line);
        std::fclose(file);
    }
}

} // namespace
