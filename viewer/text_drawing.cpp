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

// Sets one pixel by read, OR, write.
void set_pixel(int x, int y)
{
    const uint16_t offset =
        static_cast<uint16_t>(viewer.frame_buffer.offset + y * bytes_per_scan_line + x / 8);
    const uint8_t bit = static_cast<uint8_t>(0x80u >> (x % 8));
    display_write(offset, static_cast<uint8_t>(display_read(offset) | bit));
}

// Sets the pixels of the 1 bits of one font byte: bit 0 is the top row.
void draw_pixel_column(int x, int y0, uint8_t bits)
{
    for (int j = 0; j < glyph_height; ++j) {
        if (((bits >> j) & 1) != 0) {
            set_pixel(x, y0 + j);
        }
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
    const int x0 = cell_width * viewer.column;
    const int y0 = row_height * viewer.row;
    const uint8_t* glyph = &HalfWidthFont[code * half_width_glyph_bytes];
    for (int i = 0; i < half_width_glyph_bytes; ++i) {
        draw_pixel_column(x0 + i, y0, for_video(glyph[i]));
    }
    if (viewer.inverse != 0) {
        draw_pixel_column(x0 + half_width_glyph_bytes, y0, 0xFF);
    }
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
    const int x0 = cell_width * viewer.column;
    const int y0 = row_height * viewer.row;
    const int index = (row - full_width_first_row) * full_width_cells_per_row + (cell - 0x21);
    const uint8_t* glyph = &FullWidthFont[index * full_width_glyph_bytes];
    for (int i = 0; i < full_width_glyph_bytes; ++i) {
        draw_pixel_column(x0 + i, y0, for_video(far_table_read(glyph, static_cast<uint32_t>(i))));
    }
    if (viewer.inverse != 0) {
        draw_pixel_column(x0 + full_width_pixels, y0, 0xFF);
        draw_pixel_column(x0 + full_width_pixels + 1, y0, 0xFF);
    }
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
