// Standard input as a key source. A terminal is read in a keyboard mode of
// our own (no echo, one key at a time, Ctrl-C as a byte, Return as 13), and
// the escape sequences of its cursor and function keys become the PC's
// extended codes. Any other standard input (a pipe, a file) gives its bytes
// as key codes, unchanged; this is how scripted runs drive the viewer.
#pragma once

#include <cstdint>

namespace host_viewer {

bool stdin_is_terminal();

// True once standard input can give no more codes (end of file, error).
bool stdin_keys_ended();

// Moves the codes standard input holds now into the key queue, without
// waiting (except for the few milliseconds that tell a lone Escape from an
// escape sequence).
void stdin_keys_gather();

// Sleeps until standard input has something to read or timeout_ms passed.
void stdin_keys_wait(int timeout_ms);

// The terminal's keyboard mode; off restores the settings found at the start.
// Both do nothing when standard input is not a terminal. The settings are
// also restored when the program ends or is ended by a signal.
void terminal_keyboard_on();
void terminal_keyboard_off();

// Turns terminal bytes into key codes and pushes them to the key queue.
// Exposed for tests; the state lives in one global record.
void terminal_decoder_feed(uint8_t byte);
// No byte followed in time: a lone Escape is the Escape key.
void terminal_decoder_timeout();
bool terminal_decoder_pending();

} // namespace host_viewer
