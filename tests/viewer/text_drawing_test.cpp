// Pixel tests of the drawing code on the emulated display, with pattern fonts
// in which every glyph is distinct and no glyph column is empty.
#include "viewer/text_drawing.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

#include "platform/viewer_platform.h"
#include "tests/viewer/fake_platform.h"
#include "tests/viewer/screen_model.h"
#include "viewer/fonts/fonts.h"
#include "viewer/viewer_state.h"

namespace {

// Each bit of a colour enables one display plane: 7 is planes 0 to 2, 5 is planes 0 and 2, 3 is
// planes 0 and 1. All three include plane 0, so plane 0 alone shows which pixels a row has set,
// and the overdraw test below depends on that.
constexpr uint8_t text = 7;
constexpr uint8_t magenta = 5;
constexpr uint8_t cyan = 3;
// The glyph expected for every pair whose converted code lies outside the full-width table. It is
// itself inside the table, at row 0x22, cell 0x2E.
constexpr uint8_t geta_row = 0x22;
constexpr uint8_t geta_cell = 0x2E;

// Fixture for every test here, the parameterised ones included. Each test starts on a freshly
// reset machine with the cursor state at its defaults and the text colour selected.
class Drawing : public ::testing::Test {
  protected:
    // Loops over several cases call this again by hand to get a blank display for each one. The
    // colour is selected last because it acts through the display's map mask, which belongs to the
    // machine that was just reset. Since the whole viewer state is replaced, a caller must set
    // row, column and inverse again afterwards.
    void SetUp() override
    {
        fake::reset();
        viewer = ViewerState{};
        viewer.frame_buffer = DisplayAddress{0};
        set_text_colour(text);
    }
    void TearDown() override { EXPECT_EQ(fake::machine().writes_below_text_area, 0); }

    // Returns the live display, not a snapshot. A test that needs an earlier state has to copy it
    // before it draws or resets again.
    static const VgaMemory& display() { return fake::machine().vga; }

    // Both corners are inclusive. A pixel counts when any of its four plane bits is set, so this
    // finds stray pixels of any colour, not just the one selected.
    static bool any_pixel_in(int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                if (display().pixel_colour(x, y) != 0) {
                    return true;
                }
            }
        }
        return false;
    }
};

TEST_F(Drawing, HalfWidthGlyphLandsOnItsCell)
{
    // The corners of the 80 by 34 grid and some cells between. Column 37 starts at x = 37 * 7 =
    // 259, which is bit 3 from the left of a display byte, so its glyph straddles two bytes. The
    // last cell, column 79 row 33, starts at x = 553, y = 396.
    const int cells[][2] = {{0, 0}, {1, 0}, {79, 0}, {0, 1}, {37, 17}, {79, 33}};
    for (const auto& cell : cells) {
        SCOPED_TRACE("column " + std::to_string(cell[0]) + " row " + std::to_string(cell[1]));
        SetUp();
        viewer.column = static_cast<int16_t>(cell[0]);
        viewer.row = static_cast<int16_t>(cell[1]);
        draw_half_width_glyph('A');
        // The column is simply advanced, with no wrap: after column 79 it stands at 80 and the row
        // is unchanged. Moving on to the next row is left to the line drawing.
        EXPECT_EQ(viewer.column, cell[0] + 1);
        EXPECT_EQ(viewer.row, cell[1]);
        ExpectedScreen want;
        want.half(cell[0], cell[1], 'A', text);
        EXPECT_TRUE(screen_matches(display(), want));
    }
}

TEST_F(Drawing, EverySingleByteCodeDrawsItsOwnGlyph)
{
    ExpectedScreen want;
    // 256 codes fill rows 0 to 2 and the first 16 columns of row 3. Byte values that would be lead
    // bytes in a line are drawn here as single glyphs, because this function takes one code and
    // does not look for pairs.
    for (int code = 0; code < 256; ++code) {
        viewer.column = static_cast<int16_t>(code % 80);
        viewer.row = static_cast<int16_t>(code / 80);
        draw_half_width_glyph(static_cast<uint8_t>(code));
        want.half(code % 80, code / 80, static_cast<uint8_t>(code), text);
    }
    EXPECT_TRUE(screen_matches(display(), want));
}

TEST_F(Drawing, LineOf80ColumnsCoversX0To559Only)
{
    const std::string line(80, 'W');
    draw_text_line(line.c_str());
    ExpectedScreen want;
    want.text(0, line, text);
    EXPECT_TRUE(screen_matches(display(), want));
    EXPECT_TRUE(any_pixel_in(559 - 7 + 1, 0, 559, 7)); // the 80th cell
    // 80 cells of 7 pixels end at x = 559, so the right margin of 80 pixels, and everything under
    // the row, must stay blank.
    EXPECT_FALSE(any_pixel_in(560, 0, 639, 479));
    EXPECT_EQ(viewer.column, 0);
    EXPECT_EQ(viewer.row, 1);
}

// Column 78 is the last one where a double-width character fits. It starts at x = 78 * 7 = 546 and
// its 12 glyph pixels end at 557. The two remaining pixels of the double cell are spacing and stay
// blank in normal video.
TEST_F(Drawing, DoubleByteCharacterAtColumn78CoversX546To557)
{
    const std::string line = std::string(78, ' ') + "\x88\x9F";
    draw_text_line(line.c_str());
    ExpectedScreen want;
    // The pattern font gives the space pixels too, so the 78 spaces have to be in the model.
    want.text(0, std::string(78, ' '), text);
    want.full(78, 0, 0x30, 0x21, text);
    EXPECT_TRUE(screen_matches(display(), want));
    // No glyph column is empty in the pattern fonts, so the first and the last pixel column of the
    // character must each show something. This catches a glyph that is shifted or cut off.
    EXPECT_TRUE(any_pixel_in(546, 0, 546, 7));
    EXPECT_TRUE(any_pixel_in(557, 0, 557, 7));
    EXPECT_FALSE(any_pixel_in(558, 0, 639, 479));
}

TEST_F(Drawing, EmptyLineDrawsNothingAndMovesToTheNextRow)
{
    viewer.row = 5;
    draw_text_line("");
    EXPECT_EQ(viewer.row, 6);
    EXPECT_EQ(viewer.column, 0);
    EXPECT_FALSE(any_pixel_in(0, 0, 639, 479));
}

TEST_F(Drawing, RowStaysAt34UntilTheNextLineThenTheWholeAreaIsClearedOnce)
{
    // Scan lines 408 and on hold a pattern in all four planes that nothing may touch.
    VgaMemory& vga = fake::machine().vga;
    vga.set_map_mask(0x0F);
    for (std::size_t offset = 408 * 80; offset < VgaMemory::plane_size; ++offset) {
        vga.write(offset, static_cast<uint8_t>(offset * 37));
    }
    const VgaMemory before = vga;
    // The fill left the map mask at 0x0F. Without this the lines below would be drawn in colour
    // 15.
    set_text_colour(text);

    ExpectedScreen full_screen;
    for (int row = 0; row < 34; ++row) {
        // Each row gets its own character and length, from two '!' on row 0 to 68 'B' on row 33. A
        // row drawn twice, skipped or misplaced therefore cannot go unnoticed.
        const std::string line(static_cast<std::size_t>(row + 1) * 2, static_cast<char>('!' + row));
        draw_text_line(line.c_str());
        full_screen.text(row, line, text);
    }
    // Row 34 is one past the last row and means that the page is full. The clearing is put off
    // until another line comes, so the full page stays visible meanwhile.
    EXPECT_EQ(viewer.row, 34);
    EXPECT_TRUE(area_matches(vga, full_screen, 0, 0, 639, 407));

    draw_text_line("wrapped");
    EXPECT_EQ(viewer.row, 1);
    ExpectedScreen wrapped;
    wrapped.text(0, "wrapped", text);
    // The model holds only the new line on row 0, so this also proves that all 34 earlier rows
    // were erased.
    EXPECT_TRUE(area_matches(vga, wrapped, 0, 0, 639, 407));
    for (int plane = 0; plane < 4; ++plane) {
        for (std::size_t offset = 408 * 80; offset < VgaMemory::plane_size; ++offset) {
            ASSERT_EQ(vga.plane_byte(plane, offset), before.plane_byte(plane, offset))
                << plane << " " << offset;
        }
    }
}

// Clearing writes through the map mask and so blanks only the enabled planes. From colour 15 with
// mask 7, planes 0 to 2 go to zero and plane 3 stays, which leaves colour 8 in the text area and
// 15 under it.
TEST_F(Drawing, ClearingBlanksTheTextAreaThroughTheMapMask)
{
    VgaMemory& vga = fake::machine().vga;
    vga.set_map_mask(0x0F);
    for (std::size_t offset = 0; offset < VgaMemory::plane_size; ++offset) {
        vga.write(offset, 0xFF);
    }
    set_text_colour(text);
    clear_text_area();
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            ASSERT_EQ(vga.pixel_colour(x, y), y < 408 ? 8 : 15) << x << "," << y;
        }
    }
}

struct MarkerCase {
    const char* text;
    uint8_t colour;
    // Pixels the bar covers: 7 for each character, so 7 characters give 49 and 12 give 84.
    int width;
};

TEST_F(Drawing, MarkersAreBarsInInverseVideo)
{
    const MarkerCase markers[] = {{"[ EOF ]", magenta, 49}, {"--- more ---", cyan, 84}};
    for (const MarkerCase& marker : markers) {
        SCOPED_TRACE(marker.text);
        SetUp();
        viewer.row = 3;
        set_text_colour(marker.colour);
        draw_marker_line(marker.text);
        // The marker function turns inverse video on for its own line only. Were the flag left
        // set, the next text line would come out inverted.
        EXPECT_EQ(viewer.inverse, 0);
        EXPECT_EQ(viewer.row, 4);
        ExpectedScreen want;
        want.text(3, marker.text, marker.colour, true);
        EXPECT_TRUE(screen_matches(display(), want));
        // Whatever the glyphs: the spacing column of every cell is solid, and
        // the bar ends at its width and is eight scan lines high.
        for (int x = 6; x < marker.width; x += 7) {
            for (int y = 36; y < 44; ++y) {
                EXPECT_EQ(display().pixel_colour(x, y), marker.colour) << x << "," << y;
            }
        }
        EXPECT_TRUE(any_pixel_in(0, 36, 0, 43));
        EXPECT_FALSE(any_pixel_in(marker.width, 36, 639, 47));
        EXPECT_FALSE(any_pixel_in(0, 44, 639, 47));
    }
}

TEST_F(Drawing, FullWidthCharacterInInverseVideoIsASolidDoubleCell)
{
    // The flag is set directly, since the glyph function reads it from the viewer state and no
    // marker function is involved here.
    viewer.inverse = 1;
    draw_full_width_glyph(0x82, 0xA0);
    ExpectedScreen want;
    want.full(0, 0, 0x24, 0x22, text, true);
    EXPECT_TRUE(screen_matches(display(), want));
}

struct OverdrawCase {
    uint8_t colour;
    bool marker;
};

// A row drawn over bytes that the four planes hold differently: every byte
// that gets a pixel ends, in each enabled plane, as plane 0's byte before
// with the row's bits OR-ed in (one read, OR and write, as if each pixel were
// set by itself); every other byte, and every disabled plane, stays as it was.
TEST_F(Drawing, RowCombinesWithWhatDisplayMemoryHeldByReadOrWrite)
{
    // Cells at every offset within a display byte, pairs and single bytes
    // mixed, from column 3 on: the bytes to the left get no pixel.
    const char line[] = "a\x88\x9F"
                        "bc\x82\xA0"
                        "d\x98\x72"
                        "efg\x81\xAC"
                        "h";
    const OverdrawCase cases[] = {{text, false}, {magenta, true}, {cyan, true}, {text, true}};
    for (const OverdrawCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.colour) + (c.marker ? " marker" : " text"));
        SetUp();
        viewer.row = 5;
        viewer.column = 3;
        set_text_colour(c.colour);
        c.marker ? draw_marker_line(line) : draw_text_line(line);
        // A copy is needed because the reset below wipes the live display. Plane 0 of this copy
        // gives the row's own bits for every offset.
        const VgaMemory on_blank = display();

        SetUp();
        VgaMemory& vga = fake::machine().vga;
        for (int plane = 0; plane < 4; ++plane) {
            vga.set_map_mask(static_cast<uint8_t>(1u << plane));
            for (std::size_t offset = 0; offset < VgaMemory::plane_size; ++offset) {
                // Each plane gets a different multiplier and start, so the planes disagree nearly
                // everywhere. At offset 1 they hold 3, 22, 41 and 60. Had they held the same
                // bytes, the test could not tell which plane's old byte was combined with the row.
                vga.write(offset, static_cast<uint8_t>(offset * static_cast<std::size_t>(2 * plane + 3) +
                                                       static_cast<std::size_t>(17 * plane)));
            }
        }
        const VgaMemory before = vga;
        viewer.row = 5;
        viewer.column = 3;
        set_text_colour(c.colour);
        c.marker ? draw_marker_line(line) : draw_text_line(line);

        int bytes_drawn = 0;
        for (std::size_t offset = 0; offset < VgaMemory::plane_size; ++offset) {
            const uint8_t bits = on_blank.plane_byte(0, offset);
            bytes_drawn += bits != 0 ? 1 : 0;
            for (int plane = 0; plane < 4; ++plane) {
                const bool written = bits != 0 && (c.colour & (1u << plane)) != 0;
                // If plane 0 held 0x30 and the row's bits are 0x81, every enabled plane must end
                // as 0xB1, whatever planes 1 to 3 held before. This is because a display read
                // returns plane 0, while the write goes to all enabled planes.
                const uint8_t want = written ? static_cast<uint8_t>(before.plane_byte(0, offset) | bits)
                                             : before.plane_byte(plane, offset);
                ASSERT_EQ(vga.plane_byte(plane, offset), want) << "plane " << plane << " offset " << offset;
            }
        }
        // Guards against passing with next to nothing drawn. The 16 columns from column 3 cover x
        // = 21 to 132, or 15 bytes on each of 8 scan lines, so up to 120 bytes can get pixels and
        // more than 64 must.
        EXPECT_GT(bytes_drawn, 8 * 8);
    }
}

struct PairCase {
    uint8_t lead;
    uint8_t trail;
    // The code of the glyph that should appear, which is not always the result of the conversion:
    // for pairs outside the table it is the geta mark.
    uint8_t jis_row;
    uint8_t jis_cell;
};

void PrintTo(const PairCase& pair, std::ostream* out)
{
    *out << std::hex << "pair " << int{pair.lead} << " " << int{pair.trail};
}

// The parameter interface is mixed in by itself because Drawing is already a test fixture.
// TestWithParam would bring in a second Test base class.
class PairGlyph : public Drawing, public ::testing::WithParamInterface<PairCase> {};

TEST_P(PairGlyph, DrawsTheGlyphOfItsJisCode)
{
    const PairCase pair = GetParam();
    // The single-byte neighbours show that the pair takes exactly two bytes and two columns: 'y'
    // must land on column 3. If the pair were read as two single codes, the glyphs at columns 1
    // and 2 would differ.
    const char line[] = {'x', static_cast<char>(pair.lead), static_cast<char>(pair.trail), 'y', '\0'};
    viewer.row = 2;
    draw_text_line(line);
    ExpectedScreen want;
    want.half(0, 2, 'x', text);
    want.full(1, 2, pair.jis_row, pair.jis_cell, text);
    want.half(3, 2, 'y', text);
    EXPECT_TRUE(screen_matches(display(), want));
}

// The table spans rows 0x21 to 0x4F and cells 0x21 to 0x7E. For 0x98 0x72, the lead is 0x17 past
// 0x81 at two rows each, which gives row 0x4F, and the trail less 0x1F gives cell 0x53.
INSTANTIATE_TEST_SUITE_P(
    InTheTable, PairGlyph,
    ::testing::Values(PairCase{0x82, 0xA0, 0x24, 0x22},   // hiragana a
                      PairCase{0x81, 0x40, 0x21, 0x21},   // ideographic space, first cell of the table
                      PairCase{0x88, 0x9F, 0x30, 0x21},   // first level-1 kanji
                      PairCase{0x98, 0x72, 0x4F, 0x53},   // last level-1 kanji
                      PairCase{0x98, 0x9E, 0x4F, 0x7E},   // last cell of the table
                      PairCase{0x87, 0x40, 0x2D, 0x21},   // circled digit one
                      PairCase{0x85, 0x40, 0x29, 0x21},   // row 9: no substitution
                      PairCase{0x81, 0x7F, 0x21, 0x60},   // trail 0x7F ...
                      PairCase{0x81, 0x80, 0x21, 0x60},   // ... and 0x80 give the same cell
                      PairCase{0x81, 0xAC, 0x22, 0x2E})); // the geta mark itself

// Each of these converts to a row or a cell beyond the table, where indexing would read a wrong
// glyph or run outside the array. 0x98 0x9F is the nearest miss: it gives row 0x50, one past the
// last.
INSTANTIATE_TEST_SUITE_P(
    BeyondTheTable, PairGlyph,
    ::testing::Values(PairCase{0x98, 0x9F, geta_row, geta_cell}, // first level-2 kanji
                      PairCase{0x99, 0x40, geta_row, geta_cell}, PairCase{0x9F, 0xFC, geta_row, geta_cell},
                      PairCase{0xE0, 0x40, geta_row, geta_cell}, PairCase{0xEA, 0xA4, geta_row, geta_cell},
                      PairCase{0xF0, 0x40, geta_row, geta_cell}, // user-defined area
                      PairCase{0xFC, 0xFC, geta_row, geta_cell}, PairCase{0xFD, 0x40, geta_row, geta_cell},
                      PairCase{0xFF, 0xFF, geta_row, geta_cell},
                      // Pairs the conversion puts outside the table's rows and cells.
                      PairCase{0x80, 0x40, geta_row, geta_cell},   // row 0x1F
                      PairCase{0x80, 0xA0, geta_row, geta_cell},   // row 0x20
                      PairCase{0x81, 0x20, geta_row, geta_cell},   // cell 0x01
                      PairCase{0x81, 0x3F, geta_row, geta_cell},   // cell 0x20
                      PairCase{0x81, 0xFD, geta_row, geta_cell},   // cell 0x7F
                      PairCase{0x81, 0xFF, geta_row, geta_cell})); // cell 0x81

TEST_F(Drawing, EveryPairDrawsAGlyphOfTheTableInItsDoubleCell)
{
    VgaMemory& vga = fake::machine().vga;
    // Tries 64 lead values with all 256 trail values, valid in Shift_JIS or not. The skipped range
    // 0xA0 to 0xDF holds codes that stand alone as single bytes.
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF) {
            continue;
        }
        for (int trail = 0x00; trail <= 0xFF; ++trail) {
            uint8_t row;
            uint8_t cell;
            sjis_to_jis(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail), &row, &cell);
            if (row < 0x21 || row > 0x4F || cell < 0x21 || cell > 0x7E) {
                row = geta_row;
                cell = geta_cell;
            }
            // 94 cells to a row and 12 bytes to a glyph, one byte for each pixel column with the
            // top pixel in bit 0. Row 0x24, cell 0x22 is glyph 3 * 94 + 1 = 283, at byte 3396.
            const uint8_t* glyph = &FullWidthFont[((row - 0x21) * 94 + (cell - 0x21)) * 12];
            viewer.column = 1;
            viewer.row = 1;
            draw_full_width_glyph(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
            ASSERT_EQ(viewer.column, 3);
            // The window is larger than the glyph, which covers x = 7 to 18 and y = 12 to 19, so
            // spill on any side is seen as well. The range checks on i and j come before glyph[i]
            // and keep the read inside the 12 bytes.
            for (int y = 8; y < 24; ++y) {
                for (int x = 0; x < 24; ++x) {
                    const int i = x - 7;
                    const int j = y - 12;
                    const bool set = i >= 0 && i < 12 && j >= 0 && j < 8 && ((glyph[i] >> j) & 1) != 0;
                    ASSERT_EQ(vga.pixel_colour(x, y), set ? text : 0)
                        << std::hex << "pair " << lead << " " << trail << std::dec << " at " << x << "," << y;
                }
                // Drawing ORs into what is already there, so the window must be blank again before
                // the next pair. The mask is still the text colour's, which covers the planes just
                // drawn.
                for (int byte = 0; byte < 3; ++byte) {
                    vga.write(static_cast<std::size_t>(y) * 80 + static_cast<std::size_t>(byte), 0);
                }
            }
        }
    }
    // Only the window was erased between pairs, so a stray pixel that any pair left elsewhere
    // would still be here.
    EXPECT_FALSE(any_pixel_in(0, 0, 639, 479));
}

struct GuardCase {
    const char* name;
    std::string line;
    std::string shown; // single-byte codes from column 0, as drawn
};

void PrintTo(const GuardCase& c, std::ostream* out)
{
    *out << c.name;
}

class OverlongLine : public Drawing, public ::testing::WithParamInterface<GuardCase> {};

// No caller passes such lines; drawing must still stay inside the text area.
TEST_P(OverlongLine, StaysWithinTheTextColumns)
{
    // The last row is used on purpose: a line that ran on to another row would write below the
    // text area, which the fixture's TearDown detects.
    viewer.row = 33;
    draw_text_line(GetParam().line.c_str());
    EXPECT_EQ(viewer.row, 34);
    EXPECT_EQ(viewer.column, 0);
    ExpectedScreen want;
    want.text(33, GetParam().shown, text);
    EXPECT_TRUE(screen_matches(display(), want));
}

// A line stops at 80 columns, and a pair that would need columns 79 and 80 is dropped whole. A
// lead byte with no trail before the terminating zero appears as an underscore and must not make
// the reader step past that zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverlongLine,
    ::testing::Values(GuardCase{"too_many_columns", std::string(200, 'a'), std::string(80, 'a')},
                      GuardCase{"pair_past_column_79", std::string(79, 'a') + "\x82\xA0",
                                std::string(79, 'a')},
                      GuardCase{"lead_after_80_columns", std::string(80, 'a') + "\x82", std::string(80, 'a')},
                      GuardCase{"lead_before_the_nul", "ab\x82", "ab_"},
                      GuardCase{"lead_alone", "\xFF", "_"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Drawing, GlyphWhoseCellLeavesTheGridIsNotDrawnButTakesItsColumns)
{
    // Column 79 leaves room for half of the character only. The negative places and the very large
    // ones would give addresses outside the text area if they were not refused first. 32000 plus
    // the two columns still fits in 16 bits.
    const int16_t places[][2] = {{79, 0}, {80, 0}, {200, 0}, {-1, 0},       {-2, 5},
                                 {0, 34}, {0, 40}, {0, -1},  {32000, 32000}};
    for (const auto& place : places) {
        SCOPED_TRACE("column " + std::to_string(place[0]) + " row " + std::to_string(place[1]));
        viewer.column = place[0];
        viewer.row = place[1];
        // With inverse video on, a glyph drawn by mistake would leave a bar with its solid spacing
        // column, which is hard to miss.
        viewer.inverse = 1;
        draw_full_width_glyph(0x82, 0xA0);
        // The column advances even though nothing is drawn, so whatever follows keeps its
        // position.
        EXPECT_EQ(viewer.column, place[0] + 2);
        if (place[0] != 79) { // column 79 still holds a single-byte glyph
            viewer.column = place[0];
            draw_half_width_glyph('A');
            EXPECT_EQ(viewer.column, place[0] + 1);
        }
        viewer.inverse = 0;
        EXPECT_FALSE(any_pixel_in(0, 0, 639, 479));
    }
}

} // namespace
