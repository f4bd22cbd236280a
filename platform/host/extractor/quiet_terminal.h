// Standard input's terminal without echo while a keyword is typed, for
// unseal and seal alike. The terminal gets its settings back however the
// read ends, an interrupting signal included, and while the program is
// stopped (Ctrl-Z); continued, even after a stop it could not catch
// (SIGSTOP), echo is off again for the rest of the line. Plain C library
// calls only: the static unseal is built without the C++ library.
#pragma once

// Turns echo off when standard input is a terminal; true if it did.
// echo_newline keeps the Enter that ends a line echoed; discard_typed_ahead
// drops what was typed before the prompt.
bool quiet_terminal_on(bool echo_newline, bool discard_typed_ahead);

// Echo and the signals' actions as they were before quiet_terminal_on.
void quiet_terminal_off();

bool quiet_terminal_is_on();
