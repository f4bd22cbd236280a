#include "codec/utf8.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The one decoder for the page's encoder and the text stream: every well-
// formed sequence at its edges, and every way of being ill-formed, refused.
struct DecodeCase {
    const char* what;
    std::string bytes;
    size_t length; // 0: refused
    uint32_t character;
};

const DecodeCase decode_cases[] = {
    {"ASCII", "A", 1, 0x41},
    {"the first two-byte character", "\xC2\x80", 2, 0x80},
    {"the last two-byte character", "\xDF\xBF", 2, 0x7FF},
    {"the first three-byte character", "\xE0\xA0\x80", 3, 0x800},
    {"the last before the surrogates", "\xED\x9F\xBF", 3, 0xD7FF},
    {"the last three-byte character", "\xEF\xBF\xBF", 3, 0xFFFF},
    {"the first four-byte character", "\xF0\x90\x80\x80", 4, 0x10000},
    {"the last character", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
    {"only its own bytes", "\xE6\x97\xA5X", 3, 0x65E5},
    {"a continuation byte alone", "\x80", 0, 0},
    {"an overlong two-byte form", "\xC1\xBF", 0, 0},
    {"an overlong three-byte form", "\xE0\x9F\xBF", 0, 0},
    {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", 0, 0},
    {"a surrogate", "\xED\xA0\x80", 0, 0},
    {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
    {"a lead byte past 0xF4", "\xF5\x80\x80\x80", 0, 0},
    {"a later byte that continues nothing", "\xE6\x41\xA5", 0, 0},
    {"cut short", "\xE6\x97", 0, 0},
};

TEST(Utf8, DecodesWellFormedSequencesOnly)
{
    for (const DecodeCase& c : decode_cases) {
        uint32_t character = 0;
        const size_t length =
            codec::decode_utf8(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), character);
        EXPECT_EQ(length, c.length) << c.what;
        if (c.length != 0) {
            EXPECT_EQ(character, c.character) << c.what;
        }
    }
}

} // namespace
