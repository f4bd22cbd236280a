#include "viewer/text_drawing.h"

#include "platform/far_table.h"
#include "viewer/byte_classes.h"
#include "viewer/fonts/fonts.h"
#include "viewer/viewer_state.h"

namespace {

constexpr int glyph_height = 8;
constexpr int half_width_columns = 1;
constexpr int full_width_columns = 2;
constexpr int full_width_pixels = 12;
constexpr uint8_t substitute = '_';

// The geta mark, Shift_JIS 0x81 0xAC, stands for what the table lacks.
constexpr uint8_t geta_lead = 0x81;
constexpr uint8_t geta_trail = 0xAC;

constexpr int widest_cell = full_width_pixels + 2; // a full-width glyph with its spacing columns

// Each 1 bit of a 4-bit value as the lowest bit of its own byte: bit j goes
// to bit 8 j. A font byte's pixel column turned into scan lines, four rows
// at a time.
constexpr uint32_t spread_rows[16] = {0x00000000, 0x00000001, 0x00000100, 0x00000101, 0x00010000, 0x00010001,
                                      0x00010100, 0x00010101, 0x01000000, 0x01000001, 0x01000100, 0x01000101,
                                      0x01010000, 0x01010001, 0x01010100, 0x01010101};

// Sets the pixels of the 1 bits of one display byte (bit 7 the leftmost) by
// read, OR, write: the pixels that setting each by itself would give, as the
// read sees what the writes before it stored in plane 0, which every colour
// the viewer draws in includes.
void set_pixels(uint16_t offset, uint8_t bits)
{
    display_write(offset, static_cast<uint8_t>(display_read(offset) | bits));
}

// Eight pixel columns (at most) of font bytes as eight scan lines: byte j of
// the result is scan line j, with column 0 in bit 7.
struct ScanLines {
    uint32_t top;    // scan lines 0-3
    uint32_t bottom; // scan lines 4-7
};

ScanLines scan_lines_of(const uint8_t* columns, int count)
{
    ScanLines lines = {0, 0};
    for (int i = 0; i < count; ++i) {
        lines.top |= spread_rows[columns[i] & 0x0F] << (7 - i);
        lines.bottom |= spread_rows[columns[i] >> 4] << (7 - i);
    }
    return lines;
}

uint8_t scan_line(const ScanLines& lines, int j)
{
    return static_cast<uint8_t>((j < 4 ? lines.top : lines.bottom) >> (8 * (j & 3)));
}

// Sets the pixels of the 1 bits of count font bytes (at most widest_cell),
// pixel columns from x0 on, bit 0 the top row at y0: one display access per
// display byte that gets a pixel, instead of one per pixel.
void draw_pixel_columns(int x0, int y0, const uint8_t* columns, int count)
{
    const ScanLines left = scan_lines_of(columns, count < 8 ? count : 8);
    const ScanLines right = scan_lines_of(columns + 8, count - 8);
    const int shift = 16 - x0 % 8;
    uint16_t offset = static_cast<uint16_t>(viewer.frame_buffer.offset + y0 * bytes_per_scan_line + x0 / 8);
    for (int j = 0; j < glyph_height; ++j) {
        // Bit 31: the leftmost pixel of the display byte that holds pixel x0.
        const uint32_t line = static_cast<uint32_t>(scan_line(left, j) << 8 | scan_line(right, j)) << shift;
        if ((line >> 24) != 0) {
            set_pixels(offset, static_cast<uint8_t>(line >> 24));
        }
        if (((line >> 16) & 0xFF) != 0) {
            set_pixels(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(line >> 16));
        }
        if (((line >> 8) & 0xFF) != 0) {
            set_pixels(static_cast<uint16_t>(offset + 2), static_cast<uint8_t>(line >> 8));
        }
        offset = static_cast<uint16_t>(offset + bytes_per_scan_line);
    }
}

uint8_t for_video(uint8_t bits)
{
    return viewer.inverse != 0 ? static_cast<uint8_t>(~bits) : bits;
}

// A glyph is drawn only where its whole cell lies in the text grid, so that
// no state of the counters can make it reach past the text area.
bool cell_fits(int columns)
{
    return viewer.column >= 0 && viewer.column + columns <= text_columns && viewer.row >= 0 &&
           viewer.row < text_rows;
}

bool in_font_table(uint8_t row, uint8_t cell)
{
    return row >= full_width_first_row && row <= full_width_last_row && cell >= 0x21 && cell <= 0x7E;
}

} // namespace

void sjis_to_jis(uint8_t lead, uint8_t trail, uint8_t* row, uint8_t* cell)
{
    int r = lead <= 0x9F ? 2 * lead - 0xE1 : 2 * lead - 0x161;
    int c;
    if (trail >= 0x9F) {
        c = trail - 0x7E;
        r += 1;
    } else if (trail > 0x7F) {
        c = trail - 0x20;
    } else {
        c = trail - 0x1F;
    }
    *row = static_cast<uint8_t>(r & 0xFF);
    *cell = static_cast<uint8_t>(c & 0xFF);
}

void clear_text_area()
{
    const int bytes = text_area_height * bytes_per_scan_line;
    for (int i = 0; i < bytes; ++i) {
        display_write(static_cast<uint16_t>(viewer.frame_buffer.offset + i), 0);
    }
}

void draw_half_width_glyph(uint8_t code)
{
    if (!cell_fits(half_width_columns)) {
        viewer.column = static_cast<int16_t>(viewer.column + half_width_columns);
        return;
    }
    const uint8_t* glyph = &HalfWidthFont[code * half_width_glyph_bytes];
    uint8_t columns[widest_cell];
    int count = 0;
    for (; count < half_width_glyph_bytes; ++count) {
        columns[count] = for_video(glyph[count]);
    }
    if (viewer.inverse != 0) {
        columns[count++] = 0xFF; // the spacing column
    }
    draw_pixel_columns(cell_width * viewer.column, row_height * viewer.row, columns, count);
    viewer.column = static_cast<int16_t>(viewer.column + half_width_columns);
}

void draw_full_width_glyph(uint8_t lead, uint8_t trail)
{
    if (!cell_fits(full_width_columns)) {
        viewer.column = static_cast<int16_t>(viewer.column + full_width_columns);
        return;
    }
    uint8_t row;
    uint8_t cell;
    sjis_to_jis(lead, trail, &row, &cell);
    // Beyond row 0x4F lie the characters the table leaves out; the pairs the
    // conversion puts below row 0x21 or outside cells 0x21-0x7E have no glyph
    // either, and looking them up would read outside the table.
    if (!in_font_table(row, cell)) {
        sjis_to_jis(geta_lead, geta_trail, &row, &cell);
    }
    const int index = (row - full_width_first_row) * full_width_cells_per_row + (cell - 0x21);
    const uint8_t* glyph = &FullWidthFont[index * full_width_glyph_bytes];
    uint8_t columns[widest_cell];
    int count = 0;
    for (; count < full_width_glyph_bytes; ++count) {
        columns[count] = for_video(far_table_read(glyph, static_cast<uint32_t>(count)));
    }
    if (viewer.inverse != 0) {
        columns[count++] = 0xFF; // the two spacing columns
        columns[count++] = 0xFF;
    }
    draw_pixel_columns(cell_width * viewer.column, row_height * viewer.row, columns, count);
    viewer.column = static_cast<int16_t>(viewer.column + full_width_columns);
}

void draw_text_line(const char* text)
{
    if (viewer.row > text_rows - 1) {
        clear_text_area();
        viewer.row = 0;
    }
    const uint8_t* next = reinterpret_cast<const uint8_t*>(text);
    while (*next != 0) {
        const uint8_t byte = *next++;
        if (!is_lead_byte(byte)) {
            if (viewer.column + half_width_columns > text_columns) {
                break;
            }
            draw_half_width_glyph(byte);
        } else if (*next == 0) {
            // A cut pair: show it as the line reader would, and stop at the NUL.
            if (viewer.column + half_width_columns <= text_columns) {
                draw_half_width_glyph(substitute);
            }
        } else {
            if (viewer.column + full_width_columns > text_columns) {
                break;
            }
            draw_full_width_glyph(byte, *next++);
        }
    }
    viewer.column = 0;
    viewer.row = static_cast<int16_t>(viewer.row + 1);
}

void draw_marker_line(const char* text)
{
    viewer.inverse = 1;
    draw_text_line(text);
    viewer.inverse = 0;
}
