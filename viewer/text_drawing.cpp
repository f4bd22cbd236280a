#include "viewer/text_drawing.h"

#include "platform/far_table.h"
#include "viewer/byte_classes.h"
#include "viewer/fonts/fonts.h"
#include "viewer/viewer_state.h"

namespace {

constexpr int half_width_columns = 1;
constexpr int full_width_columns = 2;
constexpr int full_width_pixels = 12;
constexpr uint8_t substitute = '_';

// The geta mark, Shift_JIS 0x81 0xAC, stands for what the table lacks.
constexpr uint8_t geta_lead = 0x81;
constexpr uint8_t geta_trail = 0xAC;

constexpr int widest_cell = full_width_pixels + 2; // a full-width glyph with its spacing columns

// A glyph's pixel column turned into its eight scan lines: bit j of the
// column byte becomes bit 0 of byte j, for the scan lines 0-3 (the low four
// bits) or 4-7 (the high four).
constexpr uint32_t spread(unsigned four_bits)
{
    return (four_bits & 1u) | (four_bits & 2u) << 7 | (four_bits & 4u) << 14 | (four_bits & 8u) << 21;
}

struct SpreadTables {
    uint32_t top[256];    // scan lines 0-3 of each column byte
    uint32_t bottom[256]; // scan lines 4-7
};

constexpr SpreadTables make_spread_tables()
{
    SpreadTables tables{};
    for (unsigned column = 0; column < 256; ++column) {
        tables.top[column] = spread(column & 0x0F);
        tables.bottom[column] = spread(column >> 4);
    }
    return tables;
}

constexpr SpreadTables spread_tables = make_spread_tables();

// The text row being drawn, composed here before any of it reaches display
// memory, so that each display byte of the row is read and written once
// however many glyphs share it. Block b holds display byte b of the row's
// eight glyph scan lines, one byte per scan line: scan line j is byte j of
// the block (bits 8 j to 8 j + 7 of top for j < 4, of bottom for the rest).
struct PixelBlock {
    uint32_t top;    // scan lines 0-3
    uint32_t bottom; // scan lines 4-7
};

struct RowImage {
    PixelBlock blocks[bytes_per_scan_line];
    int used_blocks; // blocks from this one on are blank
};
RowImage row_image;

// Sets, in the row image, the pixels of the 1 bits of count glyph pixel
// columns from x0 on (bit j of a column is its pixel on scan line j). Pixel
// (x, j) is the bit 0x80 >> (x mod 8) of scan line j's byte of display byte
// x / 8. The columns are taken one display byte at a time: each comes in at
// bit 0 of every scan line's byte (the spread tables) and moves one bit left
// with each column after it, so the display byte's first column, pixel x,
// ends on bit 7 - x mod 8.
void set_pixel_columns(unsigned x0, const uint8_t* columns, unsigned count)
{
    PixelBlock* block = &row_image.blocks[x0 / 8];
    unsigned room = 8 - x0 % 8; // pixels from x0 to the end of its display byte
    while (count > 0) {
        const unsigned taken = count < room ? count : room;
        PixelBlock lines = {0, 0};
        for (unsigned i = 0; i < taken; ++i) {
            lines.top = lines.top << 1 | spread_tables.top[columns[i]];
            lines.bottom = lines.bottom << 1 | spread_tables.bottom[columns[i]];
        }
        // Columns that end inside the display byte still begin at its bit room - 1.
        block->top |= lines.top << (room - taken);
        block->bottom |= lines.bottom << (room - taken);
        columns += taken;
        count -= taken;
        room = 8;
        ++block;
    }
    const int end = static_cast<int>(block - row_image.blocks);
    if (end > row_image.used_blocks) {
        row_image.used_blocks = end;
    }
}

// Sets the row image's pixels in display memory at the given text row, one
// read and one write per display byte that gets a pixel (by read, OR, write:
// the read sees plane 0, which every colour the viewer draws in includes, so
// the enabled planes keep what they held and gain the bits), and blanks the
// image. Byte j of a block in memory is scan line j, the words being
// little-endian on every target.
void write_row_image(int row)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "scan line j is byte j of a PixelBlock");
    const uint16_t top_left =
        static_cast<uint16_t>(viewer.frame_buffer.offset + row_height * row * bytes_per_scan_line);
    display_or_columns(top_left, reinterpret_cast<const uint8_t*>(row_image.blocks),
                       static_cast<uint16_t>(row_image.used_blocks));
    for (int b = 0; b < row_image.used_blocks; ++b) {
        row_image.blocks[b] = PixelBlock{0, 0};
    }
    row_image.used_blocks = 0;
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
    display_fill(viewer.frame_buffer.offset, 0, text_area_height * bytes_per_scan_line);
}

namespace {

// The two glyph routines below set their pixels in the row image only;
// draw_text_line writes the image once the whole row is composed, the
// public draw_*_glyph once their one glyph is.

void compose_half_width_glyph(uint8_t code)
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
    set_pixel_columns(static_cast<unsigned>(cell_width * viewer.column), columns,
                      static_cast<unsigned>(count));
    viewer.column = static_cast<int16_t>(viewer.column + half_width_columns);
}

void compose_full_width_glyph(uint8_t lead, uint8_t trail)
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
    // The far table is read four bytes at a time, one access instead of four;
    // stored little-endian, the words hold the columns in order.
    const uint32_t invert = viewer.inverse != 0 ? 0xFFFFFFFFu : 0;
    uint32_t words[(widest_cell + 3) / 4];
    for (uint32_t i = 0; i < full_width_glyph_bytes / 4; ++i) {
        words[i] = far_table_read32(glyph, 4 * i) ^ invert;
    }
    unsigned count = full_width_glyph_bytes;
    if (viewer.inverse != 0) {
        words[count / 4] = 0xFFFF; // the two spacing columns
        count += 2;
    }
    set_pixel_columns(static_cast<unsigned>(cell_width * viewer.column),
                      reinterpret_cast<const uint8_t*>(words), count);
    viewer.column = static_cast<int16_t>(viewer.column + full_width_columns);
}

} // namespace

void draw_half_width_glyph(uint8_t code)
{
    compose_half_width_glyph(code);
    write_row_image(viewer.row);
}

void draw_full_width_glyph(uint8_t lead, uint8_t trail)
{
    compose_full_width_glyph(lead, trail);
    write_row_image(viewer.row);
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
            compose_half_width_glyph(byte);
        } else if (*next == 0) {
            // A cut pair: show it as the line reader would, and stop at the NUL.
            if (viewer.column + half_width_columns <= text_columns) {
                compose_half_width_glyph(substitute);
            }
        } else {
            if (viewer.column + full_width_columns > text_columns) {
                break;
            }
            compose_full_width_glyph(byte, *next++);
        }
    }
    write_row_image(viewer.row);
    viewer.column = 0;
    viewer.row = static_cast<int16_t>(viewer.row + 1);
}

void draw_marker_line(const char* text)
{
    viewer.inverse = 1;
    draw_text_line(text);
    viewer.inverse = 0;
}
