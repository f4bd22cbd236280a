#include "codec/cp932_encoder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <iconv.h>
#include <string>

#include "codec/cp932_utf8.h"

namespace {

// glibc's own CP932 encoder, which seal uses where the C library has it.
std::string iconv_cp932(uint32_t character)
{
    char utf8[4];
    size_t length = codec::put_utf8(character, utf8);
    iconv_t converter = iconv_open("CP932", "UTF-8");
    char out[8];
    char* in = utf8;
    char* at = out;
    size_t in_left = length;
    size_t out_left = sizeof out;
    size_t result = iconv(converter, &in, &in_left, &at, &out_left);
    iconv_close(converter);
    if (result != 0) {
        return "";
    }
    return std::string(out, static_cast<size_t>(at - out));
}

// The table's encoder is what the page uses in place of iconv: it must give
// the same bytes for every character of the Basic Multilingual Plane, and
// refuse the same ones.
TEST(Cp932Encoder, AgreesWithIconvOverTheWholePlane)
{
    int differing = 0;
    for (uint32_t character = 1; character <= 0xFFFF; ++character) {
        if (character >= 0xD800 && character <= 0xDFFF) {
            continue;
        }
        uint8_t bytes[2];
        size_t width = codec::cp932_encode(character, bytes);
        std::string ours(reinterpret_cast<const char*>(bytes), width);
        std::string theirs = iconv_cp932(character);
        if (ours != theirs && ++differing <= 10) {
            ADD_FAILURE() << std::hex << "U+" << character << ": table " << ours.size() << " bytes, iconv "
                          << theirs.size();
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(Cp932Encoder, ConvertsNamesOrRefusesThem)
{
    char out[16];
    const std::string name = "\xE6\x97\xA5\xE6\x9C\xAC.TXT"; // 日本.TXT
    ASSERT_EQ(codec::utf8_to_cp932(name.data(), name.size(), out, sizeof out), 8);
    EXPECT_EQ(std::string(out, 8), "\x93\xFA\x96\x7B.TXT");
    const std::string lacking = "caf\xC3\xA9"; // é is not in code page 932
    EXPECT_EQ(codec::utf8_to_cp932(lacking.data(), lacking.size(), out, sizeof out), -1);
    const std::string broken = "a\xE6\x97";
    EXPECT_EQ(codec::utf8_to_cp932(broken.data(), broken.size(), out, sizeof out), -1);
    EXPECT_EQ(codec::utf8_to_cp932(name.data(), name.size(), out, 4), -1);
}

} // namespace
