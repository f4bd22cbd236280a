// The terminal on standard input and output, for the keyboard and for the
// terminal display alike: its keyboard mode (no echo, one key at a time,
// Ctrl-C as a byte), the signals that must give it back as it was, reading
// what it sends into the decoder (terminal_keys.h), the queries, and the
// graphics screen that is left again on every way out of the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/linux/terminal/terminal_keys.h"

namespace host_viewer {

// --- Keyboard mode ---------------------------------------------------------

// On: no echo, one key at a time, Ctrl-C as a byte, Return as 13. Off
// restores the settings found at the start. Both do nothing when standard
// input is not a terminal. The settings are also restored when the program
// ends or is ended by a signal.
void terminal_keyboard_on();
void terminal_keyboard_off();

// --- Reading and writing ---------------------------------------------------

// Waits up to timeout_ms for standard input (terminal or not): 0 nothing to
// read yet (also when a signal came), 1 readable, -1 the input is gone.
int stdin_poll(int timeout_ms);

// Decodes what standard input (a terminal) holds now, as far as the key
// queue has room, waiting only the few milliseconds that tell a lone Escape
// from an escape sequence. False once the terminal can give nothing more.
bool terminal_gather();

// Writes all bytes to standard output; false when the terminal is gone.
bool terminal_write(const void* bytes, std::size_t count);
bool terminal_write(const char* text);

// Sends request and decodes the terminal's bytes until answered() holds or
// timeout_ms have passed; keys typed meanwhile are queued as keys. True when
// answered. Needs the keyboard mode.
bool terminal_query(const char* request, int timeout_ms, bool (*answered)());

// True when standard input and standard output are one and the same terminal.
bool terminal_on_stdin_and_stdout();

// The size of the terminal on standard output: character cells and, where
// the kernel knows them, pixels (0 otherwise). False when it is no terminal.
struct TerminalSize {
    int columns = 0;
    int rows = 0;
    int width = 0;
    int height = 0;
};
bool terminal_size(TerminalSize& size);

// True once after the terminal was resized (SIGWINCH) or continued after a
// stop: what it shows has to be drawn again.
bool terminal_take_redraw();

// --- The graphics screen ---------------------------------------------------

// Writes enter (alternate screen, hidden cursor and the like) and remembers
// leave, which goes out at terminal_screen_leave(), at the program's end, on
// the ending signals and on a stop (enter again on continuing).
void terminal_screen_enter(const char* enter, const char* leave);
void terminal_screen_leave();

} // namespace host_viewer
