// The drawing path with the font tables the program ships: whatever glyphs
// they hold, each lands on its cell, and pairs beyond the table show the
// geta mark.
#include <gtest/gtest.h>

#include "platform/viewer_platform.h"
#include "tests/viewer/fake_platform.h"
#include "tests/viewer/screen_model.h"
#include "viewer/text_drawing.h"
#include "viewer/viewer_state.h"

namespace {

TEST(RealFonts, LineOfMixedCharactersDrawsTheTablesGlyphs)
{
    fake::reset();
    viewer = ViewerState{};
    viewer.frame_buffer = DisplayAddress{0};
    set_text_colour(7);
    viewer.row = 4;
    // "A", hiragana a, "_", a level-2 kanji (geta), circled one, half-width katakana a.
    draw_text_line("A\x82\xA0_\x98\x9F\x87\x40\xB1");
    ExpectedScreen want;
    want.half(0, 4, 'A', 7);
    want.full(1, 4, 0x24, 0x22, 7);
    want.half(3, 4, '_', 7);
    want.full(4, 4, 0x22, 0x2E, 7);
    want.full(6, 4, 0x2D, 0x21, 7);
    want.half(8, 4, 0xB1, 7);
    EXPECT_TRUE(screen_matches(fake::machine().vga, want));

    set_text_colour(5);
    draw_marker_line("[ EOF ]");
    want.text(5, "[ EOF ]", 5, true);
    EXPECT_TRUE(screen_matches(fake::machine().vga, want));
}

} // namespace
