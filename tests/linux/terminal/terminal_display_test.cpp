// The terminal display's scale, its words for a terminal too small, and the
// display chosen in the environment.
#include <gtest/gtest.h>

#include "platform/linux/terminal/terminal_display.h"

namespace {

// Each case passes through terminal_room, which works out the usable pixels, and then
// terminal_scale, which gives the largest whole multiple of 640 x 480 that fits them, or 0 if not
// even one does. The tighter direction decides: 2000 x 2000 pixels hold 3 widths and 4 heights, so
// the scale is 3.
TEST(TerminalDisplay, LargestWholeScaleThatFitsTheTerminal)
{
    using host_viewer::TerminalGraphics;
    // The size is given as columns, rows, pixel width and pixel height. Where the pixels are 0 the
    // replies supply them, and with no replies either the expected scale is 1, not 0.
    struct Case {
        const char* what;
        TerminalGraphics kind;
        host_viewer::TerminalSize size;
        host_viewer::TerminalReplies replies;
        int scale;
    };
    host_viewer::TerminalReplies none;
    host_viewer::TerminalReplies text_area = none;
    text_area.text_area_width = 1920;
    text_area.text_area_height = 1080;
    host_viewer::TerminalReplies cells = none;
    cells.cell_width = 10;
    cells.cell_height = 20;
    // These limits count for sixel alone: 1000 / 640 holds the scale at 1, while kitty with the
    // same replies reaches 4000 / 640 = 6.
    host_viewer::TerminalReplies limited = none;
    limited.graphics_max_width = 1000;
    limited.graphics_max_height = 1000;
    host_viewer::TerminalReplies small_images = none;
    small_images.graphics_max_width = 600;
    small_images.graphics_max_height = 1000;
    // Sixel gives up one text row of height. In 960 pixels over 48 rows a row takes 20, the
    // remaining 940 are less than 2 x 480 and the scale drops to 1; 980 pixels over 49 rows leave
    // exactly 960, so 2 fits.
    const Case cases[] = {
        {"kitty, exactly 2x", TerminalGraphics::kitty, {128, 48, 1280, 960}, none, 2},
        {"sixel keeps a text row free", TerminalGraphics::sixel, {128, 48, 1280, 960}, none, 1},
        {"sixel with room for the row", TerminalGraphics::sixel, {128, 49, 1280, 980}, none, 2},
        {"too low for 480 lines", TerminalGraphics::kitty, {80, 24, 640, 384}, none, 0},
        {"too narrow for 640 columns", TerminalGraphics::kitty, {80, 60, 639, 960}, none, 0},
        {"xterm's 80 x 24, its text row kept", TerminalGraphics::sixel, {80, 24, 484, 316}, none, 0},
        {"480 lines, but none left for the row", TerminalGraphics::sixel, {80, 30, 640, 480}, none, 0},
        {"no pixels known at all", TerminalGraphics::sixel, {80, 24, 0, 0}, none, 1},
        {"the text area from CSI 14 t", TerminalGraphics::kitty, {192, 54, 0, 0}, text_area, 2},
        {"cells from CSI 16 t", TerminalGraphics::kitty, {200, 100, 0, 0}, cells, 3},
        {"the largest sixel image", TerminalGraphics::sixel, {400, 150, 4000, 3000}, limited, 1},
        {"kitty knows no sixel limit", TerminalGraphics::kitty, {400, 150, 4000, 3000}, limited, 6},
        {"a sixel limit under 640 x 480", TerminalGraphics::sixel, {400, 150, 4000, 3000}, small_images, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host_viewer::terminal_scale(host_viewer::terminal_room(c.kind, c.size, c.replies)), c.scale)
            << c.what;
    }
}

TEST(TerminalDisplay, TooSmallSaysWhatTheTerminalLacks)
{
    using host_viewer::TerminalGraphics;
    struct Case {
        TerminalGraphics kind;
        host_viewer::TerminalSize size;
        int graphics_max_width;
        const char* said;
    };
    // The 493 is 480 plus one row of 316 / 24 = 13 whole pixels; kitty keeps no row free and needs
    // 480. In the last case the window is large enough, so the text blames the image limit, with
    // the reply's width of 600 and the window's height of 1200.
    const Case cases[] = {
        {TerminalGraphics::sixel,
         {80, 24, 484, 316},
         0,
         "the terminal is too small: it has 484 x 316 pixels (80 x 24 characters) and the display needs 640 "
         "x 493 "
         "(640 x 480 and a text row); make the window larger or the font smaller"},
        {TerminalGraphics::kitty,
         {80, 24, 484, 316},
         0,
         "the terminal is too small: it has 484 x 316 pixels (80 x 24 characters) and the display needs 640 "
         "x 480; "
         "make the window larger or the font smaller"},
        {TerminalGraphics::sixel,
         {200, 60, 2000, 1200},
         600,
         "the terminal draws sixel images of at most 600 x 1200 pixels and the display needs 640 x 480; "
         "raise that "
         "limit (xterm: its maxGraphicSize resource)"},
    };
    for (const Case& c : cases) {
        host_viewer::TerminalReplies replies;
        replies.graphics_max_width = c.graphics_max_width;
        const host_viewer::TerminalRoom room = host_viewer::terminal_room(c.kind, c.size, replies);
        // The text is for a display that does not fit, so a case with any other scale stops the
        // test before a message is asked for.
        ASSERT_EQ(host_viewer::terminal_scale(room), 0) << c.said;
        char text[300];
        host_viewer::describe_too_small(room, c.size, text, sizeof text);
        EXPECT_STREQ(text, c.said);
    }
}

TEST(TerminalDisplay, ChoiceNamesFromTheEnvironment)
{
    using host_viewer::DisplayChoice;
    struct Case {
        const char* value;
        bool valid;
        DisplayChoice choice;
    };
    // Unset and empty both count as valid and mean automatic. Other names must match to the
    // letter: a capital or a trailing space is enough to be refused.
    const Case cases[] = {
        {nullptr, true, DisplayChoice::automatic},  {"", true, DisplayChoice::automatic},
        {"auto", true, DisplayChoice::automatic},   {"window", true, DisplayChoice::window},
        {"sixel", true, DisplayChoice::sixel},      {"kitty", true, DisplayChoice::kitty},
        {"Sixel", false, DisplayChoice::automatic}, {"sixel ", false, DisplayChoice::automatic},
        {"x11", false, DisplayChoice::automatic},
    };
    for (const Case& c : cases) {
        DisplayChoice choice = DisplayChoice::automatic;
        EXPECT_EQ(host_viewer::parse_display_choice(c.value, choice), c.valid)
            << (c.value ? c.value : "(unset)");
        // For a refused name the return value alone is checked; what is left in choice is not part
        // of the test.
        if (c.valid) {
            EXPECT_EQ(choice, c.choice) << c.value;
        }
    }
}

} // namespace
