// Draws display lines into mode-0x12 display memory from the built-in fonts,
// on a grid of 80 columns of 7 pixels and 34 rows of 12 scan lines at the top
// left of the screen, in the colour that the current Map Mask gives.
#pragma once

#include <cstdint>

inline constexpr int text_columns = 80;
inline constexpr int text_rows = 34;
inline constexpr int cell_width = 7;
inline constexpr int row_height = 12;
inline constexpr int text_area_width = text_columns * cell_width; // 560 pixels
inline constexpr int text_area_height = text_rows * row_height;   // 408 scan lines
inline constexpr int bytes_per_scan_line = 80;

// Draws text at viewer.row from viewer.column on, then moves to the start
// of the next row. A line asked for below the last row clears the text area
// and is drawn on row 0. Characters that do not fit in the 80 columns are
// left out; a lead byte right before the NUL is drawn as "_". The row's
// glyphs are put together first, so each display byte that gets a pixel is
// read and written once: display memory ends as if each pixel had been set
// by itself (read plane 0, OR the bit in, write through the Map Mask).
void draw_text_line(const char* text);

// The same in inverse video: a solid block per cell with the glyph left blank.
void draw_marker_line(const char* text);

// Writes 0 over the 408 scan lines of the text area through the Map Mask.
void clear_text_area();

// Draws the glyph of a single-byte code at viewer.column and viewer.row and
// moves one column on. A cell that does not lie wholly in the text grid is
// left undrawn (the column still moves on).
void draw_half_width_glyph(uint8_t code);

// Draws the glyph of a Shift_JIS pair at viewer.column and viewer.row, the
// geta mark for a pair outside the font table, and moves two columns on; in
// inverse video the two spacing columns are set too, like a half-width cell's.
void draw_full_width_glyph(uint8_t lead, uint8_t trail);

// The JIS X 0208 row and cell of a Shift_JIS pair, each modulo 256.
void sjis_to_jis(uint8_t lead, uint8_t trail, uint8_t* row, uint8_t* cell);
