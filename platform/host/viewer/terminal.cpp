#include "platform/host/viewer/terminal.h"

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

#include "platform/host/viewer/key_queue.h"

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

// PC scan codes of the extended keys.
enum ScanCode : uint8_t {
    scan_shift_tab = 0x0F,
    scan_f1 = 0x3B,
    scan_home = 0x47,
    scan_up = 0x48,
    scan_page_up = 0x49,
    scan_left = 0x4B,
    scan_right = 0x4D,
    scan_end = 0x4F,
    scan_down = 0x50,
    scan_page_down = 0x51,
    scan_insert = 0x52,
    scan_delete = 0x53,
    scan_f11 = 0x85,
    scan_f12 = 0x86,
};

struct TerminalState {
    bool saved = false;
    bool handlers_installed = false;
    termios original{};
    termios keyboard{};
    volatile sig_atomic_t keyboard_on = 0;
    volatile sig_atomic_t redraw = 0;
    // Queries were sent and the device attributes that answer last have not
    // come yet: replies may still be on their way.
    bool reply_outstanding = false;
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

enum class DecodeState { plain, escape, csi, csi_linux_function, ss3, string, string_escape };

constexpr int max_parameters = 8;
constexpr int parameter_limit = 99999;
constexpr int string_keep = 64;

struct TerminalDecoder {
    DecodeState state = DecodeState::plain;
    uint8_t prefix = 0; // '?', '>', '=' or '<' right after CSI: a reply, never a key
    int parameters[max_parameters] = {};
    int parameter_count = 0; // parameters begun so far
    uint8_t string_kind = 0; // '_' (APC), 'P' (DCS) or ']' (OSC)
    char string[string_keep] = {};
    int string_length = 0;
};
TerminalDecoder decoder;
TerminalReplies replies;

// --- Keys ------------------------------------------------------------------

// ESC [ n ~ (VT220 style editing and function keys).
uint8_t scan_code_of_tilde(int parameter)
{
    switch (parameter) {
    case 1:
    case 7:
        return scan_home;
    case 2:
        return scan_insert;
    case 3:
        return scan_delete;
    case 4:
    case 8:
        return scan_end;
    case 5:
        return scan_page_up;
    case 6:
        return scan_page_down;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return static_cast<uint8_t>(scan_f1 + (parameter - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return static_cast<uint8_t>(scan_f1 + 5 + (parameter - 17));
    case 23:
        return scan_f11;
    case 24:
        return scan_f12;
    default:
        return 0;
    }
}

// The final byte of ESC [ ... or ESC O ...: cursor keys, Home/End, F1-F4.
uint8_t scan_code_of_final(uint8_t final_byte)
{
    switch (final_byte) {
    case 'A':
        return scan_up;
    case 'B':
        return scan_down;
    case 'C':
        return scan_right;
    case 'D':
        return scan_left;
    case 'H':
        return scan_home;
    case 'F':
        return scan_end;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return static_cast<uint8_t>(scan_f1 + (final_byte - 'P'));
    case 'Z':
        return scan_shift_tab;
    default:
        return 0;
    }
}

void push_scan_code(uint8_t scan_code)
{
    if (scan_code != 0) {
        key_queue_push_extended(scan_code);
    }
}

void feed_plain(uint8_t byte)
{
    if (byte == 0x1B) {
        decoder.state = DecodeState::escape;
    } else if (byte == 0x7F) {
        key_queue_push(8); // the Backspace key of a terminal sends DEL
    } else {
        key_queue_push(byte, byte == 3);
    }
}

// --- Replies ---------------------------------------------------------------

int parameter(int index)
{
    return index < decoder.parameter_count ? decoder.parameters[index] : 0;
}

// CSI ? class ; attributes... c: the primary device attributes.
void take_device_attributes()
{
    ++replies.device_attributes;
    terminal.reply_outstanding = false; // every query before it is answered
    for (int i = 1; i < decoder.parameter_count; ++i) {
        if (decoder.parameters[i] == 4) {
            replies.sixel = true;
        }
    }
}

// CSI ? 2 ; 0 ; width ; height S: the largest sixel image (xterm).
void take_graphics_attributes()
{
    if (parameter(0) == 2 && parameter(1) == 0 && decoder.parameter_count >= 4) {
        replies.graphics_max_width = parameter(2);
        replies.graphics_max_height = parameter(3);
    }
}

// CSI 4 ; height ; width t and CSI 6 ; height ; width t: sizes in pixels.
void take_window_report()
{
    if (parameter(0) == 4) {
        replies.text_area_height = parameter(1);
        replies.text_area_width = parameter(2);
    } else if (parameter(0) == 6) {
        replies.cell_height = parameter(1);
        replies.cell_width = parameter(2);
    }
}

// ESC _ G keys ; message ESC \: a kitty graphics reply; only an OK counts.
void take_string()
{
    if (decoder.string_kind != '_' || decoder.string_length == 0 || decoder.string[0] != 'G') {
        return; // other strings (DCS, OSC) are no keys and no reply of ours
    }
    const char* message = static_cast<const char*>(
        std::memchr(decoder.string, ';', static_cast<size_t>(decoder.string_length)));
    if (message != nullptr && message + 3 <= decoder.string + decoder.string_length &&
        std::memcmp(message + 1, "OK", 2) == 0 && replies.device_attributes == 0) {
        replies.kitty_graphics = true;
    }
}

void finish_csi(uint8_t final_byte)
{
    decoder.state = DecodeState::plain;
    if (decoder.prefix == '?') {
        if (final_byte == 'c') {
            take_device_attributes();
        } else if (final_byte == 'S') {
            take_graphics_attributes();
        }
        return;
    }
    if (decoder.prefix != 0) {
        return;
    }
    if (final_byte == 't') {
        take_window_report();
        return;
    }
    push_scan_code(final_byte == '~' ? scan_code_of_tilde(parameter(0)) : scan_code_of_final(final_byte));
}

void feed_csi(uint8_t byte)
{
    if (byte >= '0' && byte <= '9') {
        if (decoder.parameter_count == 0) {
            decoder.parameter_count = 1;
        }
        int& value = decoder.parameters[decoder.parameter_count - 1];
        if (value <= parameter_limit) {
            value = value * 10 + (byte - '0');
        }
        return;
    }
    if (byte == ';') {
        if (decoder.parameter_count == 0) {
            decoder.parameter_count = 1;
        }
        if (decoder.parameter_count < max_parameters) {
            decoder.parameters[decoder.parameter_count++] = 0;
        }
        return;
    }
    if ((byte == '?' || byte == '>' || byte == '=' || byte == '<') && decoder.parameter_count == 0) {
        decoder.prefix = byte;
        return;
    }
    if (byte == '[' && decoder.parameter_count == 0 && decoder.prefix == 0) {
        decoder.state = DecodeState::csi_linux_function;
        return;
    }
    if (byte < 0x40 || byte > 0x7E) {
        return; // intermediate bytes
    }
    finish_csi(byte);
}

void begin_csi()
{
    decoder.state = DecodeState::csi;
    decoder.prefix = 0;
    decoder.parameter_count = 0;
    for (int& value : decoder.parameters) {
        value = 0;
    }
}

void begin_string(uint8_t kind)
{
    decoder.state = DecodeState::string;
    decoder.string_kind = kind;
    decoder.string_length = 0;
}

void feed_string(uint8_t byte)
{
    if (byte == 0x1B) {
        decoder.state = DecodeState::string_escape;
    } else if (byte == 0x07) { // BEL ends an OSC string, and some terminals end others so
        decoder.state = DecodeState::plain;
        take_string();
    } else if (byte == 0x18 || byte == 0x1A) { // CAN, SUB: the string is cancelled
        decoder.state = DecodeState::plain;
    } else if (decoder.string_length < string_keep) {
        decoder.string[decoder.string_length++] = static_cast<char>(byte);
    }
}

void feed_escape(uint8_t byte)
{
    if (byte == '[') {
        begin_csi();
    } else if (byte == 'O') {
        decoder.state = DecodeState::ss3;
    } else if (byte == '_' || byte == 'P' || byte == ']') {
        begin_string(byte);
    } else {
        // Escape, then an ordinary key (Alt+key on most terminals).
        decoder.state = DecodeState::plain;
        key_queue_push(27);
        feed_plain(byte);
    }
}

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
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &default_action, &ours);
    sigset_t stop_set;
    sigemptyset(&stop_set);
    sigaddset(&stop_set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop_set, nullptr);
    raise(SIGTSTP);
    // Continued: take the keyboard and the screen again.
    sigaction(SIGTSTP, &ours, nullptr);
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
    if (terminal.keyboard_on != 0 && terminal.reply_outstanding) {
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
    if (terminal.reply_outstanding) {
        // A reply that is still on its way would land in the shell's input;
        // what has come of it is dropped.
        tcflush(STDIN_FILENO, TCIFLUSH);
        terminal.reply_outstanding = false;
    }
    restore_terminal_now();
    terminal.keyboard_on = 0;
}

// --- Decoding --------------------------------------------------------------

const TerminalReplies& terminal_replies()
{
    return replies;
}

void terminal_replies_forget()
{
    replies = TerminalReplies{};
}

void terminal_decoder_feed(uint8_t byte)
{
    switch (decoder.state) {
    case DecodeState::plain:
        feed_plain(byte);
        return;
    case DecodeState::escape:
        feed_escape(byte);
        return;
    case DecodeState::csi:
        feed_csi(byte);
        return;
    case DecodeState::csi_linux_function: // ESC [ [ A..E: F1-F5 of the Linux console
        decoder.state = DecodeState::plain;
        if (byte >= 'A' && byte <= 'E') {
            push_scan_code(static_cast<uint8_t>(scan_f1 + (byte - 'A')));
        }
        return;
    case DecodeState::ss3:
        decoder.state = DecodeState::plain;
        if (byte == 'M') {
            key_queue_push(13); // keypad Enter in application mode
        } else {
            push_scan_code(scan_code_of_final(byte));
        }
        return;
    case DecodeState::string:
        feed_string(byte);
        return;
    case DecodeState::string_escape:
        if (byte == '\\') {
            decoder.state = DecodeState::plain;
            take_string();
            return;
        }
        // An escape inside the string ends it and begins a sequence of its own.
        decoder.state = DecodeState::escape;
        feed_escape(byte);
        return;
    }
}

void terminal_decoder_timeout()
{
    if (decoder.state == DecodeState::escape) {
        key_queue_push(27);
    } else if (decoder.state == DecodeState::string && decoder.string_length == 0) {
        // Nothing came after ESC _, ESC P or ESC ]: that was Alt and a key.
        key_queue_push(27);
        key_queue_push(decoder.string_kind);
    }
    decoder.state = DecodeState::plain; // a cut sequence is dropped
}

bool terminal_decoder_pending()
{
    return decoder.state != DecodeState::plain;
}

namespace {

bool decoding_a_reply()
{
    return decoder.state == DecodeState::string_escape ||
           (decoder.state == DecodeState::string && decoder.string_length > 0) ||
           (decoder.state == DecodeState::csi && (decoder.prefix != 0 || terminal.reply_outstanding));
}

} // namespace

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
        if (stdin_poll(decoding_a_reply() ? reply_rest_ms : escape_sequence_ms) == 0) {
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
    terminal.reply_outstanding = true;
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
