/*
 * Resets the viewer's state, then fills its text area with consecutive two-byte codes and ends
 * with a marker line in another colour.
 */
#include "tests/linux/terminal/full_width_page.h"

#include "platform/viewer_platform.h"
#include "viewer/text_drawing.h"
#include "viewer/viewer_state.h"

void draw_full_width_page()
{
    viewer = ViewerState{};
    viewer.frame_buffer = DisplayAddress{0};
    set_text_colour(7);
    clear_text_area();
    // Level-1 kanji from 0x889F on, a different run on every line.
    unsigned code = 0;
    for (int line = 0; line < 33; ++line) {
        char text[81];
        for (int i = 0; i < 40; ++i, ++code) {
            // Second bytes run from 0x9F to 0xFC, 94 to each first byte, so code 94 becomes 0x89
            // 0x9F.
            text[2 * i] = static_cast<char>(0x88 + code / 94);
            text[2 * i + 1] = static_cast<char>(0x9F + code % 94);
        }
        text[80] = '\0';
        draw_text_line(text);
    }
    set_text_colour(3);
    draw_marker_line("--- more ---");
    set_text_colour(7);
}
