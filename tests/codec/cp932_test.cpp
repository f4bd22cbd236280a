// The committed code page 932 table as unseal reads it, against this
// machine's iconv, and the conversion of whole names.
#include <gtest/gtest.h>

#include <cstring>
#include <iconv.h>
#include <string>

#include "codec/cp932_utf8.h"

namespace {

// What iconv makes of bytes as one UTF-32 character; 0 when it refuses
// them or makes anything else.
uint32_t iconv_character(iconv_t converter, const std::string& bytes)
{
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::string input = bytes;
    char* in = input.data();
    size_t in_left = input.size();
    unsigned char output[8];
    char* out = reinterpret_cast<char*>(output);
    size_t out_left = sizeof output;
    if (iconv(converter, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1) || in_left != 0 ||
        out_left != sizeof output - 4) {
        return 0;
    }
    return static_cast<uint32_t>(output[0]) << 24 | static_cast<uint32_t>(output[1]) << 16 |
           static_cast<uint32_t>(output[2]) << 8 | output[3];
}

TEST(Cp932Table, EveryByteAndPairAsIconvConvertsIt)
{
    iconv_t converter = iconv_open("UTF-32BE", "CP932");
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
    int mismatches = 0;
    for (int lead = 1; lead < 256; ++lead) {
        bool is_lead = is_sjis_lead_byte(static_cast<uint8_t>(lead));
        for (int trail = is_lead ? 1 : 0; trail < (is_lead ? 256 : 1); ++trail) {
            std::string bytes(1, static_cast<char>(lead));
            if (is_lead) {
                bytes += static_cast<char>(trail);
            }
            uint32_t expected = iconv_character(converter, bytes);
            uint32_t found = codec::cp932_character(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
            if (found != expected && ++mismatches <= 10) {
                ADD_FAILURE() << std::hex << "bytes " << lead << " " << trail << ": table " << found
                              << ", iconv " << expected;
            }
        }
    }
    iconv_close(converter);
    EXPECT_EQ(mismatches, 0);
}

TEST(Cp932Table, NamesConvertWholeOrNotAtAll)
{
    struct Case {
        const char* sjis;
        size_t room;
        const char* utf8; // nullptr: refused
    };
    const Case cases[] = {
        {"plain.txt", 64, "plain.txt"},
        {"\x95\x5C.txt", 64, "\xE8\xA1\xA8.txt"},             // trail byte 0x5C
        {"\xB6\xC5", 64, "\xEF\xBD\xB6\xEF\xBE\x85"},         // half-width katakana
        {"\x81\x5F\x87\x40", 64, "\xEF\xBC\xBC\xE2\x91\xA0"}, // full-width backslash, NEC circled 1
        {"\xF0\x40\xF9\xFC", 64, "\xEE\x80\x80\xEE\x9D\x97"}, // first and last user-defined pairs
        {"", 1, ""},
        {"a\x81", 64, nullptr},          // a lead byte ends the name
        {"\x81\x20", 64, nullptr},       // no trail byte
        {"\x85\x40", 64, nullptr},       // a row without characters
        {"\xA0", 64, nullptr},           // a single byte without a character
        {"\x82\xA0", 4, "\xE3\x81\x82"}, // fits with its NUL
        {"\x82\xA0", 3, nullptr},        // does not
        {"abc", 3, nullptr},
    };
    for (const Case& c : cases) {
        char out[65]; // one byte past the largest room, to see that nothing goes there
        std::memset(out, 'Z', sizeof out);
        bool converted = codec::sjis_to_utf8(c.sjis, out, c.room);
        EXPECT_EQ(converted, c.utf8 != nullptr) << c.sjis;
        if (converted && c.utf8 != nullptr) {
            EXPECT_STREQ(out, c.utf8) << c.sjis;
        }
        EXPECT_EQ(out[c.room], 'Z') << "wrote past the room: " << c.sjis;
    }
}

} // namespace
