#include "platform/linux/extractor/quiet_terminal.h"

#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int restoring_signal_count = 6;
const int restoring_signals[restoring_signal_count] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};

struct QuietTerminal {
    struct termios saved;
    struct termios quiet;
    volatile sig_atomic_t echo_is_off;
    bool handlers_set;
    struct sigaction saved_actions[restoring_signal_count];
};
QuietTerminal quiet;

void restore_echo()
{
    if (quiet.echo_is_off != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet.saved);
        quiet.echo_is_off = 0;
    }
}

// Puts the terminal back, then lets the signal do what it would have done.
void on_signal(int signal_number)
{
    restore_echo();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

// Stops with the terminal's own settings; continued, turns the echo off
// again for the rest of the line.
void on_stop(int)
{
    const int saved_errno = errno;
    const bool was_off = quiet.echo_is_off != 0;
    restore_echo();
    stop_as_by_default();
    if (was_off) {
        quiet.echo_is_off = 1;
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet.quiet);
    }
    errno = saved_errno;
}

// Continued after any stop: the shell may have given the terminal its own
// settings meanwhile.
void on_continue(int)
{
    if (quiet.echo_is_off != 0) {
        const int saved_errno = errno;
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet.quiet);
        errno = saved_errno;
    }
}

void (*handler_for(int signal_number))(int)
{
    switch (signal_number) {
    case SIGTSTP:
        return on_stop;
    case SIGCONT:
        return on_continue;
    default:
        return on_signal;
    }
}

void set_handlers()
{
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    // A read that a stop and continue interrupt goes on: seal reads through
    // stdio, which would take the interruption for an error.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < restoring_signal_count; ++i) {
        sigaction(restoring_signals[i], nullptr, &quiet.saved_actions[i]);
        if (quiet.saved_actions[i].sa_handler == SIG_IGN) {
            continue; // an ignored signal stays ignored
        }
        action.sa_handler = handler_for(restoring_signals[i]);
        sigaction(restoring_signals[i], &action, nullptr);
    }
    quiet.handlers_set = true;
}

void put_back_handlers()
{
    if (!quiet.handlers_set) {
        return;
    }
    for (int i = 0; i < restoring_signal_count; ++i) {
        sigaction(restoring_signals[i], &quiet.saved_actions[i], nullptr);
    }
    quiet.handlers_set = false;
}

} // namespace

bool quiet_terminal_on(bool echo_newline, bool discard_typed_ahead)
{
    if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &quiet.saved) != 0) {
        return false;
    }
    quiet.quiet = quiet.saved;
    quiet.quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    if (echo_newline) {
        quiet.quiet.c_lflag |= ECHONL;
    }
    set_handlers();
    quiet.echo_is_off = 1;
    if (tcsetattr(STDIN_FILENO, discard_typed_ahead ? TCSAFLUSH : TCSANOW, &quiet.quiet) != 0) {
        quiet.echo_is_off = 0;
        put_back_handlers();
        return false;
    }
    return true;
}

void quiet_terminal_off()
{
    restore_echo();
    put_back_handlers();
}

bool quiet_terminal_is_on()
{
    return quiet.echo_is_off != 0;
}
