// The viewer's two built-in bitmap fonts. Each byte is one pixel column, left
// to right; bit 0 is the top pixel row, bit 7 the eighth; a 1 bit is a pixel.
#pragma once

#include <cstdint>

inline constexpr int half_width_glyph_bytes = 6;
inline constexpr int full_width_glyph_bytes = 12;
inline constexpr int full_width_first_row = 0x21;
inline constexpr int full_width_last_row = 0x4F;
inline constexpr int full_width_rows = full_width_last_row - full_width_first_row + 1;
inline constexpr int full_width_cells_per_row = 94;

// One 6 x 8 glyph for each single-byte code: code b at bytes 6b .. 6b + 5.
extern const uint8_t HalfWidthFont[256 * half_width_glyph_bytes];

// 12 x 8 glyphs for JIS rows 0x21..0x4F, cells 0x21..0x7E, row after row: the
// glyph of row R, cell C begins at ((R - 0x21) * 94 + (C - 0x21)) * 12.
extern const uint8_t FullWidthFont[full_width_rows * full_width_cells_per_row * full_width_glyph_bytes];
