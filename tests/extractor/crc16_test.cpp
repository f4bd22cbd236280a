#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "extractor/crc16.h"

namespace {

TEST(Crc16, CheckValueOfTheLzhCrc)
{
    const char text[] = "123456789";
    uint16_t crc = crc16_initial;
    for (const char* c = text; *c != '\0'; ++c) {
        crc = crc16_update(crc, static_cast<uint8_t>(*c));
    }
    EXPECT_EQ(crc, 0xBB3D);
}

TEST(Crc16, RunGivesWhatByteByByteGives)
{
    std::mt19937 random(5);
    std::vector<uint8_t> bytes(600);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    // Runs of every length up to past two steps of the table walk and longer,
    // from different CRCs, and an empty run.
    const uint16_t counts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 255, 512, 600};
    const uint16_t starts[] = {0x0000, 0xFFFF, 0x1234};
    for (uint16_t count : counts) {
        for (uint16_t start : starts) {
            uint16_t expected = start;
            for (uint16_t i = 0; i < count; ++i) {
                expected = crc16_update(expected, bytes[i]);
            }
            EXPECT_EQ(crc16_update_bytes(start, bytes.data(), count), expected) << count << " " << start;
        }
    }
}

} // namespace
