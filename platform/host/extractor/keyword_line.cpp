// The keyword line on a Linux host. The keyword is a secret, so at a
// terminal it is read without echo, and the terminal gets its settings back
// however the read ends, an interrupting signal included, and while the
// program is stopped (Ctrl-Z): continued, it reads on without echo, also
// after a stop it could not catch (SIGSTOP), once the shell has put its own
// settings back. Plain C
// library calls only: the static unseal is built without the C++ library.
#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "platform/extractor_platform.h"
#include "platform/process.h"

namespace {

constexpr int restoring_signal_count = 6;
const int restoring_signals[restoring_signal_count] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};

struct QuietTerminal {
    struct termios saved;
    struct termios quiet;
    volatile sig_atomic_t echo_is_off;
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

void turn_echo_off()
{
    if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &quiet.saved) != 0) {
        return;
    }
    quiet.quiet = quiet.saved;
    quiet.quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < restoring_signal_count; ++i) {
        sigaction(restoring_signals[i], nullptr, &quiet.saved_actions[i]);
        if (quiet.saved_actions[i].sa_handler == SIG_IGN) {
            continue; // an ignored signal stays ignored
        }
        action.sa_handler = handler_for(restoring_signals[i]);
        sigaction(restoring_signals[i], &action, nullptr);
    }
    quiet.echo_is_off = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &quiet.quiet) != 0) {
        quiet.echo_is_off = 0;
    }
}

void turn_echo_back_on()
{
    bool was_off = quiet.echo_is_off != 0;
    restore_echo();
    if (isatty(STDIN_FILENO) != 0) {
        for (int i = 0; i < restoring_signal_count; ++i) {
            sigaction(restoring_signals[i], &quiet.saved_actions[i], nullptr);
        }
    }
    // The Enter that ended the line was not echoed.
    if (was_off && isatty(STDOUT_FILENO) != 0) {
        platform_console_put('\n');
    }
}

// The next byte of standard input as a text stream: -1 at its end, at a read
// error and at a 0x1A byte; carriage returns are dropped.
int next_text_byte()
{
    for (;;) {
        unsigned char byte = 0;
        ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || byte == 0x1A) {
            return -1;
        }
        if (byte != '\r') {
            return byte;
        }
    }
}

} // namespace

int16_t read_keyword_line(char* buffer, int16_t size)
{
    platform_console_flush();
    turn_echo_off();
    int16_t stored = 0;
    int byte = 0;
    while (stored < size - 1) {
        byte = next_text_byte();
        if (byte < 0) {
            break;
        }
        buffer[stored++] = static_cast<char>(byte);
        if (byte == '\n') {
            break;
        }
    }
    buffer[stored] = '\0';
    // Of a line cut short at a terminal, the rest is read and dropped here,
    // while echo is still off: left in the terminal's queue it would be read
    // by the shell after the program ends, and shown.
    if (quiet.echo_is_off != 0 && stored == size - 1 && byte != '\n') {
        while ((byte = next_text_byte()) >= 0 && byte != '\n') {
        }
    }
    turn_echo_back_on();
    return stored == 0 && byte < 0 ? -1 : stored;
}
