#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "extractor/payload.h"
#include "tests/extractor/payload_fixture.h"

namespace {

struct RotationCase {
    uint8_t value;
    int16_t count;
    uint8_t expected;
};

TEST(RotateLeft8, RotatesByCountModuloEightAndIgnoresCountsBelowOne)
{
    const RotationCase cases[] = {
        {0xA5, 0, 0xA5},      {0xA5, 8, 0xA5},     {0x81, 1, 0x03}, {0x81, 9, 0x03},  {0x12, 4, 0x21},
        {0x01, 7, 0x80},      {0x01, 15, 0x80},    {0x80, 1, 0x01}, {0xA5, -1, 0xA5}, {0xA5, -8, 0xA5},
        {0x5C, -32768, 0x5C}, {0x5C, 32767, 0x2E}, {0x00, 3, 0x00}, {0xFF, 5, 0xFF},
    };
    for (const RotationCase& c : cases) {
        EXPECT_EQ(rotate_left8(c.value, c.count), c.expected)
            << "value " << int{c.value} << " count " << c.count;
    }
}

TEST(RotateLeft8, CountFifteenEqualsSevenForEveryByte)
{
    for (int value = 0; value < 256; ++value) {
        auto byte = static_cast<uint8_t>(value);
        EXPECT_EQ(rotate_left8(byte, 15), rotate_left8(byte, 7)) << value;
        EXPECT_EQ(rotate_left8(byte, 8), byte) << value;
    }
}

using test_payload::encipher;

void decipher(const std::vector<uint8_t>& keyword)
{
    decipher_payload(reinterpret_cast<const char*>(keyword.data()), static_cast<uint16_t>(keyword.size()));
}

std::vector<uint8_t> image(size_t length)
{
    return {payload_cursor.image, payload_cursor.image + length};
}

struct MaskCase {
    uint8_t sum; // the one keyword byte, so the running sum of the first byte
    uint8_t enciphered;
    uint8_t expected;
};

TEST(DecipherPayload, FirstByteUsesSumRotationAndMask)
{
    const MaskCase cases[] = {
        {0x00, 0x5A, 0xAA}, // mask 0xF0, no rotation
        {0x35, 0x81, 0xA9}, // rotation 3 gives 0x0C, mask 0xA5
        {0xFF, 0x81, 0xCF}, // rotation 15 as 7 gives 0xC0, mask 0x0F
        {0xF1, 0x01, 0x61}, // a keyword byte of 0xF1 counts as 241: rotation 15, mask 0xE1
        {0x80, 0x3C, 0xCC}, // 128: rotation 8 is none, mask 0xF0
    };
    for (const MaskCase& c : cases) {
        test_payload::load({c.enciphered});
        decipher({c.sum});
        EXPECT_EQ(payload_cursor.image[0], c.expected) << "sum " << int{c.sum};
    }
}

TEST(DecipherPayload, OneByteKeywordAddsItselfForEveryByte)
{
    // Zero bytes decipher to the mask alone, which shows the sum's low
    // nibble; a 0x01 byte under a zero low nibble shows the rotation.
    test_payload::load(std::vector<uint8_t>(300, 0x00));
    decipher({0x11});
    for (unsigned i = 0; i < 300; ++i) {
        unsigned low = (i + 1) % 16;
        ASSERT_EQ(payload_cursor.image[i], ((~low & 0x0F) << 4) | low) << i;
    }

    test_payload::load(std::vector<uint8_t>(300, 0x01));
    decipher({0x10});
    for (unsigned i = 0; i < 300; ++i) {
        ASSERT_EQ(payload_cursor.image[i], (1U << ((i + 1) % 8)) ^ 0xF0) << i;
    }
}

TEST(DecipherPayload, SeventyEightByteKeywordWrapsToItsFirstByte)
{
    std::vector<uint8_t> keyword(78, 0x00);
    keyword[0] = 0x01;
    test_payload::load(std::vector<uint8_t>(400, 0x00));
    decipher(keyword);
    for (unsigned i = 0; i < 400; ++i) {
        unsigned sum = i / 78 + 1; // one more each time the keyword starts again
        ASSERT_EQ(payload_cursor.image[i], ((~sum & 0x0F) << 4) | sum) << i;
    }
}

TEST(DecipherPayload, CoversExactlyTheRecordedLength)
{
    const std::vector<uint8_t> keyword = {'k', 0xE9, 'y'};
    std::vector<uint8_t> plain = {'L', 'Z', 'H', 0x00, 0xFF, 0x7E, 0x42};
    test_payload::load(encipher(plain, keyword), 0xAA);
    decipher(keyword);
    EXPECT_EQ(image(plain.size()), plain); // the last byte too
    for (size_t i = plain.size(); i < payload_capacity; ++i) {
        ASSERT_EQ(payload_cursor.image[i], 0xAA) << "byte past the end touched at " << i;
    }
    EXPECT_EQ(0, std::memcmp(payload_area.signature, payload_signature, sizeof payload_signature));
}

TEST(DecipherPayload, EmptyKeywordLeavesTheImageAlone)
{
    test_payload::load({1, 2, 3});
    decipher_payload("", 0);
    EXPECT_EQ(image(3), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(DecipherPayload, UndoesEncipherForRandomImagesAndKeywords)
{
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> byte(0, 255);
    for (size_t length : {size_t{1}, size_t{2}, size_t{77}, size_t{78}, size_t{1000}, size_t{65535}}) {
        std::vector<uint8_t> plain(length);
        for (uint8_t& b : plain) {
            b = static_cast<uint8_t>(byte(random));
        }
        std::vector<uint8_t> keyword(1 + random() % 78);
        for (uint8_t& b : keyword) {
            b = static_cast<uint8_t>(byte(random));
        }
        test_payload::load(encipher(plain, keyword));
        decipher(keyword);
        ASSERT_EQ(image(length), plain) << "image of " << length << " bytes, keyword of " << keyword.size();
    }
}

TEST(DecipherPayload, AnyKeywordLengthMeetsTheRightKeywordBytes)
{
    // Keywords that divide the block or not, up to and past the longest that
    // is laid out again and again, over an image of several blocks.
    std::mt19937 random(77);
    std::vector<uint8_t> plain(5000);
    for (uint8_t& b : plain) {
        b = static_cast<uint8_t>(random());
    }
    for (size_t length : {size_t{1}, size_t{5}, size_t{7}, size_t{256}, size_t{384}, size_t{385}, size_t{513},
                          size_t{1000}}) {
        std::vector<uint8_t> keyword(length);
        for (uint8_t& b : keyword) {
            b = static_cast<uint8_t>(random());
        }
        test_payload::load(encipher(plain, keyword));
        decipher(keyword);
        ASSERT_EQ(image(plain.size()), plain) << "keyword of " << length;
    }
}

// The end of the block that holds the byte before position: how far the
// image is deciphered once the cursor has read up to position.
uint32_t deciphered_up_to(uint32_t position, uint32_t length)
{
    uint32_t blocks_end = (position + payload_block_size - 1) / payload_block_size * payload_block_size;
    return blocks_end < length ? blocks_end : length;
}

// Deciphering ahead of the cursor: however the readers take turns, they see
// the bytes that deciphering the whole image first gives, and the image is
// deciphered only up to the end of the block the cursor is in, into the
// cursor's own block: the image itself stays as it lies.
TEST(DecipherAhead, ReadersSeeWhatDecipheringTheWholeImageGives)
{
    struct Turn {
        bool in_one_run; // read_payload_bytes, else read_payload_byte count times
        uint16_t count;
    };
    const Turn turns[] = {{false, 1},   {true, 3},     {false, 300}, {true, payload_block_size},
                          {true, 1500}, {false, 1211}, {true, 1}};
    std::mt19937 random(512);
    // Images around one and two blocks, and the largest; keywords that
    // divide the block or not, up to and past the longest that is laid out
    // again and again.
    const size_t block = payload_block_size;
    for (size_t length : {size_t{1}, block - 1, block, block + 1, 2 * block - 1, 2 * block, 2 * block + 1,
                          3 * block + block / 2, size_t{payload_capacity}}) {
        for (size_t keyword_length : {size_t{1}, size_t{7}, size_t{78}, size_t{385}}) {
            std::vector<uint8_t> plain(length);
            for (uint8_t& b : plain) {
                b = static_cast<uint8_t>(random());
            }
            std::vector<uint8_t> keyword(keyword_length);
            for (uint8_t& b : keyword) {
                b = static_cast<uint8_t>(random());
            }
            std::string label = "image of " + std::to_string(length) + ", keyword of " +
                                std::to_string(keyword_length);
            std::vector<uint8_t> enciphered = encipher(plain, keyword);
            test_payload::load(enciphered, 0xAA);
            decipher(keyword);
            std::vector<uint8_t> whole = image(length);
            ASSERT_EQ(whole, plain) << label;

            test_payload::load(enciphered, 0xAA);
            begin_decipher(reinterpret_cast<const char*>(keyword.data()), static_cast<uint16_t>(keyword.size()));
            EXPECT_EQ(payload_cursor.limit, 0U) << label;
            std::vector<uint8_t> seen;
            for (size_t turn = 0; payload_cursor.position < length; ++turn) {
                const Turn& t = turns[turn % std::size(turns)];
                uint16_t count =
                    static_cast<uint16_t>(std::min<size_t>(t.count, length - payload_cursor.position));
                if (t.in_one_run) {
                    std::vector<uint8_t> run(count);
                    read_payload_bytes(run.data(), count);
                    seen.insert(seen.end(), run.begin(), run.end());
                } else {
                    for (uint16_t i = 0; i < count; ++i) {
                        seen.push_back(static_cast<uint8_t>(read_payload_byte()));
                    }
                }
                ASSERT_EQ(payload_cursor.limit,
                          deciphered_up_to(payload_cursor.position, static_cast<uint32_t>(length)))
                    << label << ", at " << payload_cursor.position;
            }
            EXPECT_FALSE(payload_cursor.overrun) << label;
            EXPECT_EQ(seen, whole) << label;
            EXPECT_EQ(read_payload_byte(), 0) << label;
            EXPECT_TRUE(payload_cursor.overrun) << label;
            EXPECT_EQ(payload_cursor.position, length) << label;
            EXPECT_EQ(image(length), enciphered) << label << ": the image was written to";
            if (length < payload_capacity) {
                EXPECT_EQ(payload_cursor.image[length], 0xAA) << label << ": the byte past the image";
            }
        }
    }
}

// A reader may set the cursor anywhere in the image: back before the block
// it is in (the cipher starts again from the image's first byte), back
// within it, or ahead past what is deciphered. Either read then gives the
// plain image's bytes from there.
TEST(DecipherAhead, ReadsFromWhereverTheCursorIsSet)
{
    const uint32_t block = payload_block_size;
    std::mt19937 random(77);
    std::vector<uint8_t> plain(5 * block + 100);
    for (uint8_t& b : plain) {
        b = static_cast<uint8_t>(random());
    }
    const std::vector<uint8_t> keyword = {'t', 'u', 'r', 'n', 0xA7};
    const std::vector<uint8_t> enciphered = encipher(plain, keyword);
    struct Jump {
        uint32_t read_to; // read this far first
        uint32_t set_to;  // then set the cursor here
    };
    const Jump jumps[] = {
        {3 * block + 10, 0},        {3 * block + 10, block + 5},  {3 * block + 10, 3 * block + 2},
        {block / 2, 4 * block + 7}, {5 * block + 100, 2 * block}, {5 * block + 100, 5 * block + 99},
        {2 * block, 2 * block - 1},
    };
    for (const Jump& jump : jumps) {
        for (bool in_one_run : {false, true}) {
            std::string label = std::to_string(jump.read_to) + " then " + std::to_string(jump.set_to) +
                                (in_one_run ? " in one run" : " byte by byte");
            test_payload::load(enciphered);
            begin_decipher(reinterpret_cast<const char*>(keyword.data()), static_cast<uint16_t>(keyword.size()));
            std::vector<uint8_t> first(jump.read_to);
            for (uint8_t& b : first) {
                b = static_cast<uint8_t>(read_payload_byte());
            }
            ASSERT_TRUE(std::equal(first.begin(), first.end(), plain.begin())) << label;
            payload_cursor.position = jump.set_to;
            auto count = static_cast<uint16_t>(std::min<size_t>(1500, plain.size() - jump.set_to));
            std::vector<uint8_t> seen(count);
            if (in_one_run) {
                read_payload_bytes(seen.data(), count);
            } else {
                for (uint8_t& b : seen) {
                    b = static_cast<uint8_t>(read_payload_byte());
                }
            }
            EXPECT_TRUE(std::equal(seen.begin(), seen.end(), plain.begin() + jump.set_to)) << label;
            EXPECT_EQ(payload_cursor.position, jump.set_to + count) << label;
            EXPECT_FALSE(payload_cursor.overrun) << label;
            EXPECT_EQ(image(enciphered.size()), enciphered) << label << ": the image was written to";
        }
    }
}

// seal's check moves the cipher on to where a member's data start, from a
// fresh start or with the first block deciphered: the bytes from there are
// the plain image's, and none before them is deciphered. Keywords about the
// longest, and about the longest laid out again and again; places about
// their rounds, the rounds laid out, and the blocks.
TEST(DecipherAhead, MovesOnToTheCursorWithoutDecipheringTheBytesBefore)
{
    std::mt19937 random(78);
    std::vector<uint8_t> plain(5000);
    for (uint8_t& b : plain) {
        b = static_cast<uint8_t>(random());
    }
    const uint32_t places[] = {0,   1,   2,   76,  77,  78,  79,   383,  384,  385,  692,  693,  694,  701,
                               702, 703, 767, 768, 769, 999, 1000, 1001, 1023, 1024, 1025, 2047, 4999, 5000};
    for (size_t length : {1U, 2U, 77U, 78U, 384U, 385U, 1000U}) {
        std::vector<uint8_t> keyword(length);
        for (uint8_t& b : keyword) {
            b = static_cast<uint8_t>(random());
        }
        const std::vector<uint8_t> enciphered = encipher(plain, keyword);
        for (uint32_t place : places) {
            for (uint32_t read_first : {0U, 10U}) {
                std::string label = "keyword of " + std::to_string(length) + ", from " + std::to_string(place) +
                                    " after " + std::to_string(read_first);
                test_payload::load(enciphered);
                begin_decipher(reinterpret_cast<const char*>(keyword.data()), static_cast<uint16_t>(length));
                std::vector<uint8_t> first(read_first);
                read_payload_bytes(first.data(), static_cast<uint16_t>(first.size()));
                uint32_t limit = payload_cursor.limit;
                payload_cursor.position = place;
                decipher_from_cursor();
                EXPECT_EQ(payload_cursor.limit, std::max(limit, place)) << label;
                std::vector<uint8_t> rest(plain.size() - place);
                read_payload_bytes(rest.data(), static_cast<uint16_t>(rest.size()));
                ASSERT_TRUE(std::equal(rest.begin(), rest.end(), plain.begin() + place)) << label;
                EXPECT_FALSE(payload_cursor.overrun) << label;
                EXPECT_EQ(read_payload_byte(), 0) << label;
                EXPECT_TRUE(payload_cursor.overrun) << label;
            }
        }
    }
}

TEST(PayloadLength, ReadsFourLittleEndianBytesAndClampsToTheArea)
{
    struct LengthCase {
        uint8_t bytes[4];
        uint32_t expected;
    };
    const LengthCase cases[] = {
        {{0x2C, 0x3C, 0x00, 0x00}, 15404}, {{0xFF, 0xFF, 0x00, 0x00}, 65535},
        {{0x00, 0x00, 0x01, 0x00}, 65535}, {{0xFF, 0xFF, 0xFF, 0xFF}, 65535},
        {{0x00, 0x00, 0x00, 0x00}, 0},
    };
    for (const LengthCase& c : cases) {
        std::memcpy(payload_area.length, c.bytes, 4);
        EXPECT_EQ(payload_length(), c.expected);
    }
}

TEST(DecipherPayload, DamagedLengthStaysInsideTheArea)
{
    test_payload::load({});
    std::memset(payload_area.length, 0xFF, 4);
    decipher({0x01}); // would run past the area without the clamp (seen by ASan)
    EXPECT_NE(payload_cursor.image[payload_capacity - 1], 0x00);
}

} // namespace
