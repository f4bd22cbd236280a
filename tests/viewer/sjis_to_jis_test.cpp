#include <cstdint>
#include <gtest/gtest.h>
#include <iconv.h>

#include "viewer/text_drawing.h"

namespace {

// Checks the conversion against the C library's Shift_JIS to EUC-JP converter
// for every pair it converts to a JIS X 0208 code: EUC-JP's two bytes less
// 0x80 each are the row and the cell.
TEST(SjisToJis, AgreesWithIconvForEveryPairItConverts)
{
    iconv_t converter = iconv_open("EUC-JP", "SHIFT_JIS");
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "no Shift_JIS converter";
    int compared = 0;
    for (int lead = 0x81; lead <= 0xEF; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF) {
            continue;
        }
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) {
                continue;
            }
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            char out[8] = {};
            char* in_at = in;
            char* out_at = out;
            std::size_t in_left = sizeof in;
            std::size_t out_left = sizeof out;
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
            if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
                out_at - out != 2) {
                continue;
            }
            const auto euc_first = static_cast<uint8_t>(out[0]);
            const auto euc_second = static_cast<uint8_t>(out[1]);
            if (euc_first < 0xA1 || euc_first > 0xFE || euc_second < 0xA1 || euc_second > 0xFE) {
                continue;
            }
            uint8_t row = 0;
            uint8_t cell = 0;
            sjis_to_jis(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail), &row, &cell);
            ASSERT_EQ(row, euc_first - 0x80) << std::hex << lead << " " << trail;
            ASSERT_EQ(cell, euc_second - 0x80) << std::hex << lead << " " << trail;
            ++compared;
        }
    }
    iconv_close(converter);
    // JIS X 0208 has 6,879 characters; fewer means the converter skipped most.
    EXPECT_GT(compared, 6000);
}

struct Conversion {
    uint8_t lead;
    uint8_t trail;
    uint8_t row;
    uint8_t cell;
};

void PrintTo(const Conversion& c, std::ostream* out)
{
    *out << std::hex << "pair " << int{c.lead} << " " << int{c.trail};
}

class SjisToJisCase : public ::testing::TestWithParam<Conversion> {};

TEST_P(SjisToJisCase, GivesRowAndCellModulo256)
{
    uint8_t row = 0;
    uint8_t cell = 0;
    sjis_to_jis(GetParam().lead, GetParam().trail, &row, &cell);
    EXPECT_EQ(row, GetParam().row);
    EXPECT_EQ(cell, GetParam().cell);
}

INSTANTIATE_TEST_SUITE_P(Cases, SjisToJisCase,
                         ::testing::Values(Conversion{0x81, 0xAC, 0x22, 0x2E}, // the geta mark
                                           Conversion{0x81, 0x7F, 0x21, 0x60}, // trail 0x7F and 0x80 meet
                                           Conversion{0x81, 0x80, 0x21, 0x60},
                                           Conversion{0x98, 0x9E, 0x4F, 0x7E}, // the table's last cell
                                           Conversion{0x98, 0x9F, 0x50, 0x21}, // the first row past it
                                           Conversion{0xE0, 0x40, 0x5F, 0x21},
                                           Conversion{0x80, 0x40, 0x1F, 0x21}, // unassigned lead bytes
                                           Conversion{0x80, 0x9F, 0x20, 0x21},
                                           Conversion{0xFF, 0xFF, 0x9E, 0x81},
                                           Conversion{0x81, 0x20, 0x21, 0x01}, // trail bytes below 0x40
                                           Conversion{0x81, 0x00, 0x21, 0xE1},
                                           Conversion{0x81, 0xFD, 0x22, 0x7F}));

} // namespace
