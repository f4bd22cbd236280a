#include <gtest/gtest.h>

#include <vector>

#include "extractor/payload.h"
#include "tests/extractor/payload_fixture.h"

namespace {

TEST(ReadPayloadByte, ReturnsUnsignedBytesAndAdvances)
{
    test_payload::load({0xFF, 0x00, 0x80, 0x7F});
    EXPECT_EQ(read_payload_byte(), 255);
    EXPECT_EQ(read_payload_byte(), 0);
    EXPECT_EQ(read_payload_byte(), 128);
    EXPECT_EQ(read_payload_byte(), 127);
    EXPECT_EQ(payload_position, 4);
    EXPECT_FALSE(payload_overrun);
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
    EXPECT_FALSE(payload_overrun);
}

TEST(ReadPayloadByte, AtTheEndGivesZeroSetsOverrunAndStays)
{
    test_payload::load({0x11, 0x22}, 0xEE);
    EXPECT_EQ(read_payload_byte(), 0x11);
    EXPECT_EQ(read_payload_byte(), 0x22);
    EXPECT_FALSE(payload_overrun);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read_payload_byte(), 0); // not the 0xEE lying beyond the end
        EXPECT_EQ(payload_position, 2);
    }
    EXPECT_TRUE(payload_overrun);
}

TEST(ReadPayloadByte, FullAreaDoesNotWrapToTheStart)
{
    std::vector<uint8_t> bytes(payload_capacity, 0x5A);
    bytes.back() = 0xC3;
    test_payload::load(bytes);
    payload_position = static_cast<uint16_t>(payload_capacity - 1);
    EXPECT_EQ(read_payload_byte(), 0xC3);
    EXPECT_EQ(payload_position, 65535);
    EXPECT_EQ(read_payload_byte(), 0);
    EXPECT_EQ(payload_position, 65535);
    EXPECT_TRUE(payload_overrun);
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
        payload_position = c.start;
        std::vector<uint8_t> expected;
        for (uint16_t i = 0; i < c.count; ++i) {
            expected.push_back(static_cast<uint8_t>(read_payload_byte()));
        }
        uint16_t expected_position = payload_position;
        bool expected_overrun = payload_overrun;

        test_payload::load(image, 0xEE);
        payload_position = c.start;
        std::vector<uint8_t> bytes(c.count, 0x77);
        read_payload_bytes(bytes.data(), c.count);
        EXPECT_EQ(bytes, expected) << c.start << " " << c.count;
        EXPECT_EQ(payload_position, expected_position) << c.start << " " << c.count;
        EXPECT_EQ(payload_overrun, expected_overrun) << c.start << " " << c.count;
    }
}

} // namespace
