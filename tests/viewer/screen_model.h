// What the screen should show, built cell by cell from the font tables that
// the test links, and compared pixel by pixel with the emulated display.
#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/emulated/vga_memory.h"

class ExpectedScreen {
  public:
    ExpectedScreen() : pixels_(VgaMemory::width * VgaMemory::height, 0) {}

    // A single-byte code's glyph at text column, row: 6 x 8 pixels from the
    // half-width table; in inverse video complemented, with the spacing
    // column set.
    void half(int column, int row, uint8_t code, uint8_t colour, bool inverse = false);

    // The glyph of JIS row, cell at text column, row: 12 x 8 pixels from the
    // full-width table.
    void full(int column, int row, uint8_t jis_row, uint8_t jis_cell, uint8_t colour, bool inverse = false);

    // A line of single-byte codes from column 0 on.
    void text(int row, const std::string& codes, uint8_t colour, bool inverse = false);

    void set(int x, int y, uint8_t colour);
    uint8_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y * VgaMemory::width + x)]; }

  private:
    void glyph_column(int x, int y0, uint8_t bits, uint8_t colour);
    std::vector<uint8_t> pixels_;
};

// Every pixel of the display has the colour the model gives.
::testing::AssertionResult screen_matches(const VgaMemory& display, const ExpectedScreen& expected);

// The rectangle x0..x1, y0..y1 (inclusive) matches; pixels outside are not looked at.
::testing::AssertionResult area_matches(const VgaMemory& display, const ExpectedScreen& expected, int x0,
                                        int y0, int x1, int y1);

// Writes bytes to a new file in the test's temporary folder; returns its path.
std::string make_temp_file(const std::string& bytes);
