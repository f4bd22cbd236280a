// The viewer's two screens on Linux, each a presenter of the emulated PC:
// the SDL2 window and the terminal's graphics. Both take keys from standard
// input too (stdin_keys.h), the window from itself as well.
#pragma once

#include "platform/emulated/emulated_pc.h"
#include "platform/linux/terminal/terminal_display.h"

namespace host_viewer {

extern const Presenter window_presenter;
extern const Presenter terminal_presenter;

// Opens the window; false when none opens.
bool window_presenter_open();
// Opens the terminal's graphics of that kind; false when it cannot.
bool terminal_presenter_open(TerminalGraphics kind);

// The presenters' open: mode 0x12 on the screen that MOJIVIEW_DISPLAY names,
// or else on a window, or else on the terminal (viewer_platform.cpp); the
// screen that opens presents from then on.
bool open_chosen_screen();

// Ctrl-C at a key test, once the screen is closed: ends the program as the
// interruption would, with the terminal as it was.
[[noreturn]] void end_as_interrupted();

} // namespace host_viewer
