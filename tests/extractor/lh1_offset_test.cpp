#include <gtest/gtest.h>

#include <map>

#include "extractor/lh1_decoder.h"
#include "extractor/payload.h"
#include "tests/extractor/lh1_test_encoder.h"
#include "tests/extractor/payload_fixture.h"

namespace {

struct CodeRow {
    uint16_t first_high;
    uint16_t last_high;
    uint16_t length;
    uint16_t first_entry;
};

// The canonical code of an offset's upper six bits, row by row.
const CodeRow code_rows[] = {
    {0, 0, 3, 0}, {1, 3, 4, 32}, {4, 11, 5, 80}, {12, 23, 6, 144}, {24, 47, 7, 192}, {48, 63, 8, 240},
};

TEST(OffsetTables, EachValueFillsItsRunOfEntries)
{
    int covered = 0;
    for (const CodeRow& row : code_rows) {
        // A code of fewer than 8 bits leaves the rest of the index free, so its value fills
        // several entries. In the third row, length 5 gives runs of 8, and value 5 fills entries
        // 80 + 8 = 88 to 95.
        int run = 1 << (8 - row.length);
        for (int high = row.first_high; high <= row.last_high; ++high) {
            int first = row.first_entry + (high - row.first_high) * run;
            for (int entry = first; entry < first + run; ++entry) {
                ASSERT_EQ(OffsetHighTable[entry], high) << "entry " << entry;
                ASSERT_EQ(OffsetLengthTable[entry], row.length) << "entry " << entry;
                ++covered;
            }
        }
    }
    EXPECT_EQ(covered, 256);
}

TEST(OffsetTables, CountsPerCodeLength)
{
    std::map<int, int> counts;
    for (uint16_t length : OffsetLengthTable) {
        ++counts[length];
    }
    // Three values have length 4 and fill 16 entries each, hence 48.
    EXPECT_EQ(counts, (std::map<int, int>{{3, 32}, {4, 48}, {5, 64}, {6, 48}, {7, 48}, {8, 16}}));
}

TEST(DecodeMatchOffset, EveryOffsetRoundTripsWithItsCodeLength)
{
    lh1_test::BitWriter bits;
    for (uint32_t offset = 0; offset < 4096; ++offset) {
        lh1_test::OffsetCode high = lh1_test::offset_high_code(static_cast<uint16_t>(offset >> 6));
        bits.put(high.value, high.length);
        bits.put(offset & 0x3F, 6);
    }
    test_payload::load(bits.bytes());
    test_payload::reset_decoder();
    size_t bits_read = 0;
    for (uint32_t offset = 0; offset < 4096; ++offset) {
        ASSERT_EQ(decode_match_offset(), offset);
        bits_read +=
            static_cast<size_t>(lh1_test::offset_high_code(static_cast<uint16_t>(offset >> 6)).length) + 6;
        ASSERT_EQ(payload_cursor.position * 8u - lh1_decoder.bits_left, bits_read) << "offset " << offset;
    }
    EXPECT_FALSE(payload_cursor.overrun);
}

} // namespace
