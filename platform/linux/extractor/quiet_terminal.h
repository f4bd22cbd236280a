// Standard input's terminal without echo while a keyword is typed, for
// unseal and seal alike. The terminal gets its settings back however the
// read ends, an interrupting signal included, and while the program is
// stopped (Ctrl-Z); continued, even after a stop it could not catch
// (SIGSTOP), echo is off again for the rest of the line. Plain C library
// calls only: the static unseal is built without the C++ library.
#pragma once

#include <signal.h>

// Turns echo off when standard input is a terminal; true if it did.
// echo_newline keeps the Enter that ends a line echoed; discard_typed_ahead
// drops what was typed before the prompt.
bool quiet_terminal_on(bool echo_newline, bool discard_typed_ahead);

// Echo and the signals' actions as they were before quiet_terminal_on.
void quiet_terminal_off();

bool quiet_terminal_is_on();

// Inside a SIGTSTP handler, once the terminal is given back: stops the
// process as the default action would and returns when it is continued,
// with the handler in place again. The keyword prompt and mojiview's
// terminal both stop through it.
static inline void stop_as_by_default()
{
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    struct sigaction ours = {};
    sigaction(SIGTSTP, &default_action, &ours);
    sigset_t stop_set;
    sigemptyset(&stop_set);
    sigaddset(&stop_set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop_set, nullptr);
    raise(SIGTSTP);
    // Continued.
    sigaction(SIGTSTP, &ours, nullptr);
}
