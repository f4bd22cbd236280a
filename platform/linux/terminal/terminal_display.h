// The terminal as the mode 0x12 screen where no window can open: the
// emulated display drawn with sixel or kitty graphics in the alternate
// screen, at the largest whole-number scale that fits, from the top-left
// corner; drawn again after a resize. Which display mojiview uses is chosen
// here too: MOJIVIEW_DISPLAY, or a window, or what the terminal answers.
#pragma once

#include <cstdint>

#include "platform/emulated/vga_memory.h"
#include "platform/linux/terminal/terminal.h"

namespace host_viewer {

enum class DisplayChoice { automatic, window, sixel, kitty };

inline constexpr const char* display_variable = "MOJIVIEW_DISPLAY";
enum class TerminalGraphics { none, sixel, kitty };

// MOJIVIEW_DISPLAY's value (nullptr or empty: automatic); false for a value
// that names no display.
bool parse_display_choice(const char* value, DisplayChoice& choice);

// Checks MOJIVIEW_DISPLAY before the program starts: false, with the error
// on standard error, when its value names no display.
bool display_choice_is_valid();

// Asks the terminal on standard input and output what it draws: kitty
// graphics when a graphics query is answered before the primary device
// attributes, sixel when those list 4. None when standard input and output
// are not one terminal or it does not answer within the query time.
TerminalGraphics detect_terminal_graphics();

// Why the last detect_terminal_graphics() found none, for a message.
const char* terminal_graphics_missing();

// What the terminal gives an image, in pixels (0 where it does not tell).
// A sixel image keeps the bottom text row free, so that the cursor that
// lands under it never scrolls the screen; a sixel terminal may also tell
// the largest image it draws.
struct TerminalRoom {
    int area_width = 0; // the text area
    int area_height = 0;
    int kept_row = 0;    // the text row kept under a sixel image
    int image_width = 0; // the largest sixel image
    int image_height = 0;
};
TerminalRoom terminal_room(TerminalGraphics kind, const TerminalSize& size, const TerminalReplies& replies);

// The scale for that room: the largest whole number at which 640 x 480
// fits; 0 when it does not fit even at 1; 1 when the size is not known.
int terminal_scale(const TerminalRoom& room);

// Why a room of scale 0 cannot hold the display, and what would help, as
// one line without a newline.
void describe_too_small(const TerminalRoom& room, const TerminalSize& size, char* text, int text_size);

// Enters the graphics screen on standard output (a terminal); false when
// standard output is no terminal or its pixels cannot hold the display at
// scale 1.
bool terminal_display_open(TerminalGraphics kind);
// Why the last terminal_display_open() failed, for a message.
const char* terminal_display_failure();
void terminal_display_close();
bool terminal_display_is_open();

// Draws vga when changed, or when the terminal was resized or continued;
// while the terminal is too small for it, says so instead.
void terminal_display_show(const VgaMemory& vga, bool changed);

} // namespace host_viewer
