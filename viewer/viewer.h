// The viewer's spine: command line, machine test, prompts, the switch to
// VGA mode 0x12 and back, and the page loop.
#pragma once

#include <cstdint>

#include "viewer/line_reader.h"
#include "viewer/viewer_state.h"

inline constexpr int PAGE_LINES = 33;

// The program entry: writes the banner, opens the file named by the one
// argument and shows it. Returns the exit status (0 after a viewing, 255
// when closing the file fails, 1 for a wrong command line or a file that
// cannot be opened); a failure during the start-up ends the program with
// status 1 through platform_exit.
int viewer_main(int argc, char** argv);

// Switches the display, shows pages until the user stops or the text ends,
// and switches back.
void run_viewer();

// Draws up to PAGE_LINES lines and one prompt, then waits for a key.
// Returns -1 when the user asked to stop, 0 otherwise.
int16_t show_page();

// Reads the next page's display lines as show_page shows them, handing each
// to take_line (in viewer.line_buffer) as soon as it is read: PAGE_LINES
// lines, or fewer when the text ends within the page. Returns what
// text_ended gives when it ended there, else what page_full gives. The
// page's own text entry counts pages with it.
template <typename TakeLine, typename TextEnded, typename PageFull>
auto read_page(TakeLine take_line, TextEnded text_ended, PageFull page_full)
{
    for (int line = 0; line < PAGE_LINES; ++line) {
        read_display_line(viewer.line_buffer);
        take_line(static_cast<const char*>(viewer.line_buffer));
        if (viewer.end_of_text != 0) {
            return text_ended();
        }
    }
    return page_full();
}

// Machine test, start prompt and key, switch to mode 0x12, text colour.
// Ends the program with status 1 when the machine or the switch fails.
void setup_display();

// Sets the video mode that was in force before the switch again.
void restore_display();

// Polls until a key code waits, then takes it.
uint8_t wait_for_key();
