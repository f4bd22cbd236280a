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

} // namespace
