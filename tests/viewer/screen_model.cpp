/*
 * Builds the picture a test expects, pixel by pixel from the same font tables the viewer uses, and
 * compares it with the emulated display. Text, half-width and full-width cells all end in
 * glyph_column and set, which fill one colour array that the comparisons read back. Cells are
 * placed on a grid of 7 by 12 pixels, a full-width character taking two columns.
 */
#include "tests/viewer/screen_model.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "viewer/fonts/fonts.h"

void ExpectedScreen::set(int x, int y, uint8_t colour)
{
    ASSERT_TRUE(x >= 0 && x < VgaMemory::width && y >= 0 && y < VgaMemory::height);
    // Colours are combined by OR, so drawing over a pixel never removes what an earlier call put
    // there.
    pixels_[static_cast<std::size_t>(y * VgaMemory::width + x)] |= colour;
}

// Bit 0 is the topmost pixel: bits 0x05 colour y0 and y0 + 2.
void ExpectedScreen::glyph_column(int x, int y0, uint8_t bits, uint8_t colour)
{
    for (int bit = 0; bit < 8; ++bit) {
        if ((bits & (1u << bit)) != 0) {
            set(x, y0 + bit, colour);
        }
    }
}

void ExpectedScreen::half(int column, int row, uint8_t code, uint8_t colour, bool inverse)
{
    const int x0 = column * 7;
    const int y0 = row * 12;
    for (int i = 0; i < 6; ++i) {
        const uint8_t bits = HalfWidthFont[code * 6 + i];
        glyph_column(x0 + i, y0, inverse ? static_cast<uint8_t>(~bits) : bits, colour);
    }
    // The font holds six of the cell's seven pixel columns. The last stays blank normally and is
    // filled when inverse.
    if (inverse) {
        glyph_column(x0 + 6, y0, 0xFF, colour);
    }
}

void ExpectedScreen::full(int column, int row, uint8_t jis_row, uint8_t jis_cell, uint8_t colour,
                          bool inverse)
{
    ASSERT_TRUE(jis_row >= 0x21 && jis_row <= 0x4F && jis_cell >= 0x21 && jis_cell <= 0x7E);
    const int x0 = column * 7;
    const int y0 = row * 12;
    // Each row holds 94 cells of 12 bytes: row 0x24, cell 0x22 gives (3 * 94 + 1) * 12 = 3396.
    const int glyph = ((jis_row - 0x21) * 94 + (jis_cell - 0x21)) * 12;
    for (int i = 0; i < 12; ++i) {
        const uint8_t bits = FullWidthFont[glyph + i];
        glyph_column(x0 + i, y0, inverse ? static_cast<uint8_t>(~bits) : bits, colour);
    }
    if (inverse) {
        glyph_column(x0 + 12, y0, 0xFF, colour);
        glyph_column(x0 + 13, y0, 0xFF, colour);
    }
}

void ExpectedScreen::text(int row, const std::string& codes, uint8_t colour, bool inverse)
{
    for (std::size_t i = 0; i < codes.size(); ++i) {
        half(static_cast<int>(i), row, static_cast<uint8_t>(codes[i]), colour, inverse);
    }
}

::testing::AssertionResult area_matches(const VgaMemory& display, const ExpectedScreen& expected, int x0,
                                        int y0, int x1, int y1)
{
    long wrong = 0;
    std::string first;
    // Both corners are inclusive, hence the width - 1 and height - 1 in screen_matches.
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const uint8_t got = display.pixel_colour(x, y);
            const uint8_t want = expected.at(x, y);
            if (got != want) {
                if (wrong < 8) {
                    first += " (" + std::to_string(x) + "," + std::to_string(y) +
                             "): " + std::to_string(got) + " instead of " + std::to_string(want) + ";";
                }
                ++wrong;
            }
        }
    }
    if (wrong == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << wrong << " pixels differ, first:" << first;
}

::testing::AssertionResult screen_matches(const VgaMemory& display, const ExpectedScreen& expected)
{
    return area_matches(display, expected, 0, 0, VgaMemory::width - 1, VgaMemory::height - 1);
}

std::string make_temp_file(const std::string& bytes)
{
    static int serial = 0;
    // The process id and the counter keep names apart between parallel runs and within one.
    const std::string path =
        ::testing::TempDir() + "viewer_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + ".txt";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream closes on return, which flushes the bytes before the caller opens the path. The
    // file is left for the caller.
    return path;
}
