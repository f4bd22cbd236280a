#include "platform/linux/terminal/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/emulated/key_queue.h"
#include "platform/linux/extractor/quiet_terminal.h"
#include "platform/linux/terminal/terminal_keys.h"

namespace host_viewer {

namespace {

// How long an Escape waits for the rest of an escape sequence: terminals send
// a sequence in one burst, a person cannot type the next key that fast.
constexpr int escape_sequence_ms = 25;
// Once a sequence is known to be a reply (CSI with a private prefix, or a
// string), or may be one because the replies to our queries are still on
// their way, its rest may come in a later packet over a slow link; what a
// cut reply left behind would otherwise be read as keys.
constexpr int reply_rest_ms = 300;

struct TerminalState {
    bool saved = false;
    bool handlers_installed = false;
    termios original{};
    termios keyboard{};
    volatile sig_atomic_t keyboard_on = 0;
    volatile sig_atomic_t redraw = 0;
};
TerminalState terminal;

// The sequences of the graphics screen, kept where a signal handler can
// write them.
struct ScreenState {
    char enter[128] = "";
    char leave[128] = "";
    volatile sig_atomic_t entered = 0;
};
ScreenState screen;

// --- Terminal settings -----------------------------------------------------

void write_quietly(const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t done = write(STDOUT_FILENO, text, left);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return;
        }
        text += done;
        left -= static_cast<std::size_t>(done);
    }
}

// Safe in a signal handler: only write() and tcsetattr().
void leave_screen_now()
{
    if (screen.entered != 0) {
        write_quietly(screen.leave);
    }
}

void restore_terminal_now()
{
    leave_screen_now();
    if (terminal.keyboard_on != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &terminal.original);
    }
}

void apply_keyboard_mode()
{
    tcsetattr(STDIN_FILENO, TCSANOW, &terminal.keyboard);
}

void on_ending_signal(int signal_number)
{
    const int saved_errno = errno;
    restore_terminal_now();
    terminal.keyboard_on = 0;
    screen.entered = 0;
    errno = saved_errno;
    // The handler was installed with SA_RESETHAND: raising again ends the
    // program the default way once this handler returns.
    raise(signal_number);
}

void on_stop_signal(int)
{
    const int saved_errno = errno;
    restore_terminal_now();
    stop_as_by_default();
    // Continued: take the keyboard and the screen again.
    if (terminal.keyboard_on != 0) {
        apply_keyboard_mode();
    }
    if (screen.entered != 0) {
        write_quietly(screen.enter);
        terminal.redraw = 1;
    }
    errno = saved_errno;
}

void on_resize_signal(int)
{
    terminal.redraw = 1;
}

void install_handler(int signal_number, void (*handler)(int), int flags)
{
    struct sigaction previous {};
    sigaction(signal_number, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) {
        return; // an ignored signal stays ignored
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

void restore_terminal_at_exit()
{
    if (terminal.keyboard_on != 0 && terminal_replies_outstanding()) {
        tcflush(STDIN_FILENO, TCIFLUSH); // what came of a late reply is no input for the shell
    }
    restore_terminal_now();
    terminal.keyboard_on = 0;
    screen.entered = 0;
}

// The terminal is given back on every way out: the end of the program, the
// signals that end it, a stop.
void install_ending_handlers_once()
{
    if (terminal.handlers_installed) {
        return;
    }
    terminal.handlers_installed = true;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        install_handler(signal_number, on_ending_signal, static_cast<int>(SA_RESETHAND));
    }
    install_handler(SIGTSTP, on_stop_signal, SA_RESTART);
    std::atexit(restore_terminal_at_exit);
}

bool save_terminal_once()
{
    if (terminal.saved) {
        return true;
    }
    if (tcgetattr(STDIN_FILENO, &terminal.original) != 0) {
        return false;
    }
    terminal.saved = true;
    terminal.keyboard = terminal.original;
    terminal.keyboard.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    terminal.keyboard.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    terminal.keyboard.c_cc[VMIN] = 1;
    terminal.keyboard.c_cc[VTIME] = 0;
    install_ending_handlers_once();
    return true;
}

// --- Reading ---------------------------------------------------------------

// Reads up to room bytes that are there now; false once the input has ended.
bool read_available(uint8_t* bytes, int room, int& count)
{
    count = 0;
    const int state = stdin_poll(0);
    if (state <= 0) {
        return state == 0;
    }
    const ssize_t got = read(STDIN_FILENO, bytes, static_cast<size_t>(room));
    if (got > 0) {
        count = static_cast<int>(got);
        return true;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return true;
    }
    return false;
}

long long now_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

int stdin_poll(int timeout_ms)
{
    pollfd entry{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&entry, 1, timeout_ms);
    if (ready < 0) {
        return errno == EINTR ? 0 : -1;
    }
    if (ready == 0) {
        return 0;
    }
    if ((entry.revents & POLLNVAL) != 0) {
        return -1;
    }
    return 1; // POLLIN, or POLLHUP/POLLERR: the read tells
}

// --- Keyboard mode ---------------------------------------------------------

void terminal_keyboard_on()
{
    if (isatty(STDIN_FILENO) == 0 || terminal.keyboard_on != 0 || !save_terminal_once()) {
        return;
    }
    terminal.keyboard_on = 1;
    apply_keyboard_mode();
}

void terminal_keyboard_off()
{
    if (terminal.keyboard_on == 0) {
        return;
    }
    if (terminal_replies_outstanding()) {
        // A reply that is still on its way would land in the shell's input;
        // what has come of it is dropped.
        tcflush(STDIN_FILENO, TCIFLUSH);
        terminal_expect_replies(false);
    }
    restore_terminal_now();
    terminal.keyboard_on = 0;
}

// --- Reading and writing ---------------------------------------------------

bool terminal_gather()
{
    uint8_t bytes[64];
    for (;;) {
        const int room = key_queue_room() / 2; // a byte may become two codes
        if (room == 0) {
            return true;
        }
        int count = 0;
        if (!read_available(bytes, room < 64 ? room : 64, count)) {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            terminal_decoder_feed(bytes[i]);
        }
        if (count > 0) {
            continue;
        }
        if (!terminal_decoder_pending()) {
            return true;
        }
        if (stdin_poll(terminal_decoding_a_reply() ? reply_rest_ms : escape_sequence_ms) == 0) {
            terminal_decoder_timeout();
            return true;
        }
    }
}

bool terminal_write(const void* bytes, std::size_t count)
{
    const auto* at = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t done = write(STDOUT_FILENO, at, count);
        if (done < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (errno == EAGAIN) {
                pollfd entry{STDOUT_FILENO, POLLOUT, 0};
                poll(&entry, 1, 100);
            }
            continue;
        }
        if (done <= 0) {
            return false;
        }
        at += done;
        count -= static_cast<std::size_t>(done);
    }
    return true;
}

bool terminal_write(const char* text)
{
    return terminal_write(text, std::strlen(text));
}

bool terminal_query(const char* request, int timeout_ms, bool (*answered)())
{
    if (terminal.keyboard_on == 0 || !terminal_write(request)) {
        return false;
    }
    terminal_expect_replies(true);
    const long long deadline = now_ms() + timeout_ms;
    while (!answered()) {
        const long long left = deadline - now_ms();
        if (left <= 0 || stdin_poll(static_cast<int>(left)) < 0 || !terminal_gather()) {
            return false;
        }
    }
    return true;
}

bool terminal_on_stdin_and_stdout()
{
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        return false;
    }
    struct stat in {};
    struct stat out {};
    return fstat(STDIN_FILENO, &in) == 0 && fstat(STDOUT_FILENO, &out) == 0 && in.st_rdev == out.st_rdev;
}

bool terminal_size(TerminalSize& size)
{
    winsize window{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) != 0) {
        return false;
    }
    size.columns = window.ws_col;
    size.rows = window.ws_row;
    size.width = window.ws_xpixel;
    size.height = window.ws_ypixel;
    return true;
}

bool terminal_take_redraw()
{
    if (terminal.redraw == 0) {
        return false;
    }
    terminal.redraw = 0;
    return true;
}

// --- The graphics screen ---------------------------------------------------

void terminal_screen_enter(const char* enter, const char* leave)
{
    if (screen.entered != 0) {
        return;
    }
    std::strncpy(screen.enter, enter, sizeof screen.enter - 1);
    std::strncpy(screen.leave, leave, sizeof screen.leave - 1);
    terminal.redraw = 0;
    install_ending_handlers_once();
    // Without SA_RESTART a resize also ends the poll of a key wait at once.
    install_handler(SIGWINCH, on_resize_signal, 0);
    screen.entered = 1;
    write_quietly(screen.enter);
}

void terminal_screen_leave()
{
    leave_screen_now();
    screen.entered = 0;
}

} // namespace host_viewer
