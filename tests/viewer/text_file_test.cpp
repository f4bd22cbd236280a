/*
 * Checks the text file stream on real files: bytes come out one at a time, carriage returns are
 * dropped, and a 0x1A byte or a read error ends the text just as the end of the file does. Most
 * tests write a temporary file, open it, drain it through one helper and check that closing
 * returns 0. The helper also reads on past the end, because the end must be reported again on
 * every further read.
 */
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "platform/viewer_platform.h"

namespace {

// The process id and a running number make each name unique, also when test processes run side by
// side. The stream is a temporary that closes at the end of its statement, so the bytes are in the
// file before the path is returned.
std::string write_file(const std::string& bytes)
{
    static int serial = 0;
    const std::string path =
        ::testing::TempDir() + "text_file_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Every byte the stream delivers up to its end, then three more reads that
// must all report the end.
std::string read_all(TextFile* file)
{
    std::string got;
    // The result must stay wider than a byte: 0xFF arrives as 255 and is text, while only a
    // negative value means the end.
    for (int16_t byte; (byte = text_file_read(file)) >= 0;) {
        got.push_back(static_cast<char>(byte));
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(text_file_read(file), -1);
    }
    return got;
}

struct StreamCase {
    const char* name;
    std::string file;
    std::string text;
};

void PrintTo(const StreamCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextStream : public ::testing::TestWithParam<StreamCase> {};

// Closing must succeed even when the text ended early at an end mark with bytes still unread.
TEST_P(TextStream, DeliversTheTextOfTheFile)
{
    TextFile* file = text_file_open(write_file(GetParam().file).c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(read_all(file), GetParam().text);
    EXPECT_EQ(text_file_close(file), 0);
}

// Strings with a zero byte or an end mark are given with explicit lengths, since a zero would
// otherwise cut them short. The literals are split after \x1A because the hex escape would take a
// following c, d, a or b as further digits.
INSTANTIATE_TEST_SUITE_P(Cases, TextStream,
                         ::testing::Values(StreamCase{"empty", "", ""},
                                           StreamCase{"crlf_line_end", "abc\r\n", "abc\n"},
                                           StreamCase{"lone_carriage_returns", "\rab\r\rcd\r", "abcd"},
                                           StreamCase{"end_mark_ends_the_text",
                                                      std::string("ab\x1A"
                                                                  "cd\n",
                                                                  6),
                                                      "ab"},
                                           StreamCase{"end_mark_first",
                                                      std::string("\x1A"
                                                                  "abc",
                                                                  4),
                                                      ""},
                                           StreamCase{"carriage_return_before_end_mark",
                                                      std::string("a\r\x1A"
                                                                  "b",
                                                                  4),
                                                      "a"},
                                           StreamCase{"every_other_byte",
                                                      std::string("\x00\x01\x7F\x80\xFF\n", 6),
                                                      std::string("\x00\x01\x7F\x80\xFF\n", 6)}),
                         [](const auto& test) { return std::string(test.param.name); });

// A byte can be pushed back even when it was the last one in the file. It is then delivered once
// more, and only the read after it reports the end.
TEST(TextFile, PushedBackByteComesAgainAlsoAfterTheLastByte)
{
    TextFile* file = text_file_open(write_file("xy").c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(text_file_read(file), 'x');
    text_file_unread(file, 'x');
    EXPECT_EQ(text_file_read(file), 'x');
    EXPECT_EQ(text_file_read(file), 'y');
    text_file_unread(file, 'y');
    EXPECT_EQ(text_file_read(file), 'y');
    EXPECT_EQ(text_file_read(file), -1);
    EXPECT_EQ(text_file_close(file), 0);
}

TEST(TextFile, LongFileCrossesBufferBoundariesIntact)
{
    std::string bytes;
    std::string text;
    for (int i = 0; i < 100000; ++i) {
        // The values repeat every 251 bytes, a prime, so the pattern does not line up with a
        // buffer of a power-of-two size, and a lost or repeated block would show.
        const char byte = static_cast<char>(i % 251);
        // These two values are left out because the stream would drop the first and stop at the
        // second. The other 99,202 bytes must all arrive.
        if (byte == 0x0D || byte == 0x1A) {
            continue;
        }
        bytes.push_back(byte);
        text.push_back(byte);
        if (i % 97 == 0) {
            // Carriage returns go into the file but not into the expected text, so some are
            // dropped at many different positions within the buffer.
            bytes.push_back('\r');
        }
    }
    TextFile* file = text_file_open(write_file(bytes).c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(read_all(file), text);
    EXPECT_EQ(text_file_close(file), 0);
}

TEST(TextFile, NamesThatDoNotOpenAsAFileGiveNothing)
{
    EXPECT_EQ(text_file_open((::testing::TempDir() + "no_such_file_here").c_str()), nullptr);
    EXPECT_EQ(text_file_open(""), nullptr);
    EXPECT_EQ(text_file_open(nullptr), nullptr);
    // A directory is not a file: refused at the open, as on the DOS target.
    EXPECT_EQ(text_file_open(::testing::TempDir().c_str()), nullptr);
}

TEST(TextFile, ReadErrorEndsTheText)
{
    // Reading this process's memory at offset 0 fails with an I/O error.
    TextFile* file = text_file_open("/proc/self/mem");
    // The open has to succeed here; otherwise the failing read, which is the point of the test,
    // would never happen.
    ASSERT_NE(file, nullptr) << "Linux's /proc/self/mem should open for reading";
    EXPECT_EQ(read_all(file), "");
    // A read error ends the text but does not make the close report failure.
    EXPECT_EQ(text_file_close(file), 0);
}

} // namespace
