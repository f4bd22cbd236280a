// The terminal as the mode 0x12 screen where no window can open: the
// emulated display drawn with sixel or kitty graphics in the alternate
// screen, at the largest whole-number scale that fits, from the top-left
// corner; drawn again after a resize. Which display mojiview uses is chosen
// here too: MOJIVIEW_DISPLAY, or a window, or what the terminal answers.
#pragma once

#include <cstdint>

#include "platform/host/machine/vga_memory.h"
#include "platform/host/viewer/terminal.h"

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

// The scale for an area of the given pixels: the largest whole number at
// which 640 x 480 fits, at least 1. A sixel image keeps the bottom text row
// free, so that the cursor that lands under it never scrolls the screen.
int terminal_scale(TerminalGraphics kind, const TerminalSize& size, const TerminalReplies& replies);

// Enters the graphics screen on standard output (a terminal); false when
// standard output is no terminal.
bool terminal_display_open(TerminalGraphics kind);
void terminal_display_close();
bool terminal_display_is_open();

// Draws vga when changed, or when the terminal was resized or continued.
void terminal_display_show(const VgaMemory& vga, bool changed);

} // namespace host_viewer
