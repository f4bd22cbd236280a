#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "extractor/lh1_decoder.h"
#include "extractor/payload.h"
#include "tests/extractor/lh1_test_encoder.h"
#include "tests/extractor/payload_fixture.h"

namespace {

TEST(ReadPayloadByte, ReturnsUnsignedBytesAndAdvances)
{
    test_payload::load({0xFF, 0x00, 0x80, 0x7F});
    EXPECT_EQ(read_payload_byte(), 255);
    EXPECT_EQ(read_payload_byte(), 0);
    EXPECT_EQ(read_payload_byte(), 128);
    EXPECT_EQ(read_payload_byte(), 127);
    EXPECT_EQ(payload_cursor.position, 4);
    EXPECT_FALSE(payload_cursor.overrun);
}

TEST(ReadPayloadByte, ReadersTakingTurnsSeeOneSequence)
{
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    test_payload::load(bytes);
    // Turns of different lengths, as a header, a member's data and the next
    // header take them; each resumes where the previous stopped.
    std::vector<uint8_t> seen;
    for (int turn : {24, 1, 50, 3, 22}) {
        for (int i = 0; i < turn; ++i) {
            seen.push_back(static_cast<uint8_t>(read_payload_byte()));
        }
    }
    EXPECT_EQ(seen, bytes);
    EXPECT_FALSE(payload_cursor.overrun);
}

TEST(ReadPayloadByte, AtTheEndGivesZeroSetsOverrunAndStays)
{
    test_payload::load({0x11, 0x22}, 0xEE);
    EXPECT_EQ(read_payload_byte(), 0x11);
    EXPECT_EQ(read_payload_byte(), 0x22);
    EXPECT_FALSE(payload_cursor.overrun);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read_payload_byte(), 0); // not the 0xEE lying beyond the end
        EXPECT_EQ(payload_cursor.position, 2);
    }
    EXPECT_TRUE(payload_cursor.overrun);
}

TEST(ReadPayloadByte, FullAreaDoesNotWrapToTheStart)
{
    std::vector<uint8_t> bytes(payload_capacity, 0x5A);
    bytes.back() = 0xC3;
    test_payload::load(bytes);
    payload_cursor.position = payload_capacity - 1;
    EXPECT_EQ(read_payload_byte(), 0xC3);
    EXPECT_EQ(payload_cursor.position, 65535);
    EXPECT_EQ(read_payload_byte(), 0);
    EXPECT_EQ(payload_cursor.position, 65535);
    EXPECT_TRUE(payload_cursor.overrun);
}

TEST(ReadPayloadBytes, GivesWhatByteByByteReadingGives)
{
    std::vector<uint8_t> image(700);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i * 11 + 3);
    }
    struct Case {
        uint16_t start;
        uint16_t count;
    };
    // Within the image, up to its last byte, across its end, and past it.
    for (Case c : {Case{0, 0}, Case{0, 512}, Case{100, 600}, Case{650, 100}, Case{700, 5}}) {
        test_payload::load(image, 0xEE);
        payload_cursor.position = c.start;
        std::vector<uint8_t> expected;
        for (uint16_t i = 0; i < c.count; ++i) {
            expected.push_back(static_cast<uint8_t>(read_payload_byte()));
        }
        uint32_t expected_position = payload_cursor.position;
        bool expected_overrun = payload_cursor.overrun;

        test_payload::load(image, 0xEE);
        payload_cursor.position = c.start;
        std::vector<uint8_t> bytes(c.count, 0x77);
        read_payload_bytes(bytes.data(), c.count);
        EXPECT_EQ(bytes, expected) << c.start << " " << c.count;
        EXPECT_EQ(payload_cursor.position, expected_position) << c.start << " " << c.count;
        EXPECT_EQ(payload_cursor.overrun, expected_overrun) << c.start << " " << c.count;
    }
}

// Text with repeats, so that the stream holds matches and their offsets,
// whose codes take bits of two bytes.
std::vector<uint8_t> wordy_text(size_t size, uint32_t seed)
{
    static const char* const words[] = {"block ", "cursor ", "keyword ", "the ", "of ", "limit\n", "a ", "sum "};
    std::mt19937 random(seed);
    std::vector<uint8_t> text;
    while (text.size() < size) {
        const char* word = words[random() % std::size(words)];
        text.insert(text.end(), word, word + std::strlen(word));
        // A random byte after each word interrupts the repeats, so the text isn't made of known
        // words alone.
        text.push_back(static_cast<uint8_t>(random()));
    }
    // The last word usually overshoots the wanted size.
    text.resize(size);
    return text;
}

// The decoder's bit reader keeps its copy of the cursor's bound in locals:
// it must meet each block's end and go on into the next, and at the image's
// end set the overrun as with a plain image.
TEST(DecipherAhead, DecoderReadsAcrossBlocksAsFromThePlainImage)
{
    struct Case {
        size_t data_size;
        size_t cut; // the stream's bytes kept, or 0 for all of it
        std::vector<uint8_t> keyword;
    };
    const Case cases[] = {
        {100, 0, {'k'}},
        {900, 0, {'s', 'e', 's', 'a', 'm', 'e'}},
        {20000, 0, std::vector<uint8_t>(78, 0xE5)},
        {20000, payload_block_size + 100, {0x01, 0xFF, 0x80}},
        {20000, 2 * payload_block_size, {'k'}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data = wordy_text(c.data_size, static_cast<uint32_t>(c.data_size + c.cut));
        std::vector<uint8_t> stream = lh1_test::encode(lh1_test::parse(data));
        if (c.cut != 0) {
            stream.resize(c.cut);
        }
        std::string label = std::to_string(c.data_size) + " bytes, stream of " + std::to_string(stream.size());
        ASSERT_GT(stream.size(), c.cut == 0 ? c.data_size / 8 : 0) << label;

        test_payload::reset_decoder();
        test_payload::load(stream);
        std::vector<uint8_t> from_plain = test_payload::decode(static_cast<uint32_t>(data.size()));
        uint32_t plain_position = payload_cursor.position;
        bool plain_overrun = payload_cursor.overrun;
        if (c.cut == 0) {
            ASSERT_EQ(from_plain, data) << label;
        }

        test_payload::reset_decoder();
        test_payload::load(test_payload::encipher(stream, c.keyword));
        begin_decipher(reinterpret_cast<const char*>(c.keyword.data()), static_cast<uint16_t>(c.keyword.size()));
        std::vector<uint8_t> deciphered_ahead = test_payload::decode(static_cast<uint32_t>(data.size()));
        EXPECT_EQ(deciphered_ahead, from_plain) << label;
        EXPECT_EQ(payload_cursor.position, plain_position) << label;
        EXPECT_EQ(payload_cursor.overrun, plain_overrun) << label;
        EXPECT_EQ(payload_cursor.overrun, c.cut != 0) << label;
        uint32_t blocks = (payload_cursor.position + payload_block_size - 1u) / payload_block_size;
        EXPECT_EQ(payload_cursor.limit,
                  std::min<uint32_t>(blocks * payload_block_size, static_cast<uint32_t>(stream.size())))
            << label;
    }
}

} // namespace
