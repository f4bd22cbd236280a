// Standard input as a key source. A terminal is read in its keyboard mode
// (terminal.h), and the escape sequences of its cursor and function keys
// become the PC's extended codes. Any other standard input (a pipe, a file)
// gives its bytes as key codes, unchanged; this is how scripted runs drive
// the viewer.
#pragma once

#include <cstdint>

#include "platform/linux/terminal/terminal.h"

namespace host_viewer {

// True once standard input can give no more codes (end of file, error).
bool stdin_keys_ended();

// Moves the codes standard input holds now into the key queue, without
// waiting (except for the few milliseconds that tell a lone Escape from an
// escape sequence).
void stdin_keys_gather();

// Sleeps until standard input has something to read or timeout_ms passed.
void stdin_keys_wait(int timeout_ms);

} // namespace host_viewer
