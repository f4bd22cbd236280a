/*
 * Fills the key queue from standard input. A gather classifies the input once, then either feeds
 * terminal bytes one by one through a state machine that folds escape sequences into extended
 * codes, or queues the bytes of a pipe or file as they are. End or failure of input is latched in
 * a shared record, after which gathering and waiting return at once. Switching the keyboard mode
 * on saves the terminal's settings the first time and installs the signal and exit handlers that
 * put them back; those handlers touch the terminal only while the keyboard flag is set.
 */
#include "platform/host/viewer/stdin_keys.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host/viewer/key_queue.h"

namespace host_viewer {

namespace {

// How long an Escape waits for the rest of an escape sequence: terminals send
// a sequence in one burst, a person cannot type the next key that fast.
constexpr int escape_sequence_ms = 25;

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

struct StdinState {
    bool classified = false;
    bool is_terminal = false;
    // Once set it is not cleared again.
    bool ended = false;
};
StdinState input;

// Both settings are filled in before the handlers that read them are installed.
struct TerminalState {
    bool saved = false;
    termios original{};
    termios keyboard{};
    // Read and written by signal handlers as well as by ordinary code, hence the type.
    volatile sig_atomic_t keyboard_on = 0;
};
TerminalState terminal;

enum class DecodeState { plain, escape, csi, csi_linux_function, ss3 };

struct TerminalDecoder {
    DecodeState state = DecodeState::plain;
    int parameter = 0;
    bool parameter_done = false;
};
TerminalDecoder decoder;

void classify_stdin()
{
    if (input.classified) {
        return;
    }
    input.classified = true;
    input.is_terminal = isatty(STDIN_FILENO) != 0;
}

// --- Escape sequences ------------------------------------------------------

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
        // The codes run on without a gap: 15 gives 0x3B + 4 = 0x3F, which is F5.
        return static_cast<uint8_t>(scan_f1 + (parameter - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        // The terminal's numbers skip 16, so F6 starts a new run: 17 gives 0x3B + 5 = 0x40, and 21
        // gives 0x44, F10.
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
    // Zero is the lookups' answer for a sequence without a key here; it is swallowed whole.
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
        // With ISIG off Ctrl-C arrives as byte 3 rather than as a signal; the second argument is
        // true for that byte alone.
        key_queue_push(byte, byte == 3);
    }
}

// Collects one sequence after ESC [. For ESC [ 1 ; 5 C the parameter becomes 1, the 5 is skipped,
// and C gives the same code as a plain Right.
void feed_csi(uint8_t byte)
{
    if (byte >= '0' && byte <= '9') {
        // Growth stops at four digits, at most 9999, so a long run of digits cannot overflow the
        // int.
        if (!decoder.parameter_done && decoder.parameter < 1000) {
            decoder.parameter = decoder.parameter * 10 + (byte - '0');
        }
        return;
    }
    if (byte == ';') {
        decoder.parameter_done = true; // modifiers after the key number are not told apart
        return;
    }
    if (byte == '[' && decoder.parameter == 0 && !decoder.parameter_done) {
        decoder.state = DecodeState::csi_linux_function;
        return;
    }
    if (byte < 0x40 || byte > 0x7E) {
        return; // intermediate bytes
    }
    // A byte from 0x40 to 0x7E closes the sequence, whether or not it maps to a key.
    decoder.state = DecodeState::plain;
    push_scan_code(byte == '~' ? scan_code_of_tilde(decoder.parameter) : scan_code_of_final(byte));
}

// --- Terminal settings -----------------------------------------------------

void restore_terminal_now()
{
    // The flag stays set here, because the stop handler needs it afterwards to know whether to
    // take the keyboard again. Other callers clear it themselves.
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
    restore_terminal_now();
    terminal.keyboard_on = 0;
    // The handler was installed with SA_RESETHAND: raising again ends the
    // program the default way once this handler returns.
    raise(signal_number);
}

void on_stop_signal(int)
{
    // The interrupted code carries on after a stop, so it must find errno as it was.
    const int saved_errno = errno;
    restore_terminal_now();
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    struct sigaction ours {};
    // This handler stays installed, so the default action is swapped in for the raise below;
    // otherwise the raise would come back here instead of stopping the program.
    sigaction(SIGTSTP, &default_action, &ours);
    sigset_t stop_set;
    sigemptyset(&stop_set);
    sigaddset(&stop_set, SIGTSTP);
    // SIGTSTP is blocked while its own handler runs. Left blocked, the raise would only stay
    // pending and the program would not stop at this point.
    sigprocmask(SIG_UNBLOCK, &stop_set, nullptr);
    raise(SIGTSTP);
    // Continued: take the keyboard again.
    sigaction(SIGTSTP, &ours, nullptr);
    if (terminal.keyboard_on != 0) {
        apply_keyboard_mode();
    }
    errno = saved_errno;
}

void install_handler(int signal_number, void (*handler)(int), int flags)
{
    struct sigaction previous {};
    // A null new action only asks for the current one.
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
    restore_terminal_now();
    terminal.keyboard_on = 0;
}

bool save_terminal_once()
{
    if (terminal.saved) {
        return true;
    }
    // On failure nothing is marked as saved, so a later call tries again and no handlers are
    // installed.
    if (tcgetattr(STDIN_FILENO, &terminal.original) != 0) {
        return false;
    }
    terminal.saved = true;
    terminal.keyboard = terminal.original;
    // Without ICANON bytes arrive before a line is complete; without ISIG Ctrl-C and Ctrl-Z are
    // bytes too.
    terminal.keyboard.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    // Clearing ICRNL keeps Return at 13, and clearing IXON lets Ctrl-S and Ctrl-Q through as keys.
    terminal.keyboard.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    terminal.keyboard.c_cc[VMIN] = 1;
    terminal.keyboard.c_cc[VTIME] = 0;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        install_handler(signal_number, on_ending_signal, static_cast<int>(SA_RESETHAND));
    }
    // No SA_RESETHAND here: the program can be stopped and continued repeatedly.
    install_handler(SIGTSTP, on_stop_signal, SA_RESTART);
    std::atexit(restore_terminal_at_exit);
    return true;
}

// --- Reading ---------------------------------------------------------------

// 0: nothing to read yet; 1: readable; -1: the input is gone.
int poll_stdin(int timeout_ms)
{
    pollfd entry{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&entry, 1, timeout_ms);
    if (ready < 0) {
        // A signal during the wait counts as nothing to read, so a wait may end before its
        // timeout.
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

// Reads up to room bytes that are there now; false once the input has ended.
bool read_available(uint8_t* bytes, int room, int& count)
{
    count = 0;
    // Polling with no timeout first keeps the read below from blocking when no byte is there.
    const int state = poll_stdin(0);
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
    // A read of 0 bytes is end of file; other errors end the input as well.
    return false;
}

void gather_from_terminal()
{
    uint8_t bytes[64];
    for (;;) {
        const int room = key_queue_room() / 2; // a byte may become two codes
        if (room == 0) {
            // Unread bytes stay with the terminal for a later gather.
            return;
        }
        int count = 0;
        if (!read_available(bytes, room < 64 ? room : 64, count)) {
            input.ended = true;
            return;
        }
        for (int i = 0; i < count; ++i) {
            terminal_decoder_feed(bytes[i]);
        }
        if (count > 0) {
            continue;
        }
        if (!terminal_decoder_pending()) {
            return;
        }
        // Anything but 0 goes round again, where the read either finds the rest of the sequence or
        // reports the end.
        if (poll_stdin(escape_sequence_ms) == 0) {
            terminal_decoder_timeout();
            return;
        }
    }
}

void gather_from_stream()
{
    uint8_t bytes[key_queue_capacity];
    const int room = key_queue_room();
    if (room == 0) {
        return;
    }
    int count = 0;
    if (!read_available(bytes, room, count)) {
        input.ended = true;
        return;
    }
    for (int i = 0; i < count; ++i) {
        // No decoding here: 0x1B and 0x7F are queued as they are, and byte 3 gets no special
        // argument.
        key_queue_push(bytes[i]);
    }
}

} // namespace

bool stdin_is_terminal()
{
    classify_stdin();
    return input.is_terminal;
}

bool stdin_keys_ended()
{
    return input.ended;
}

void stdin_keys_gather()
{
    classify_stdin();
    if (input.ended) {
        return;
    }
    if (input.is_terminal) {
        gather_from_terminal();
    } else {
        gather_from_stream();
    }
}

void stdin_keys_wait(int timeout_ms)
{
    if (input.ended) {
        return;
    }
    if (poll_stdin(timeout_ms) < 0) {
        input.ended = true;
    }
}

void terminal_keyboard_on()
{
    if (!stdin_is_terminal() || terminal.keyboard_on != 0 || !save_terminal_once()) {
        return;
    }
    // Set before the mode is applied, so a signal arriving between the two steps still restores
    // the terminal.
    terminal.keyboard_on = 1;
    apply_keyboard_mode();
}

void terminal_keyboard_off()
{
    if (terminal.keyboard_on == 0) {
        return;
    }
    // Must come before the flag is cleared, since the restore does nothing once it is 0.
    restore_terminal_now();
    terminal.keyboard_on = 0;
}

void terminal_decoder_feed(uint8_t byte)
{
    switch (decoder.state) {
    case DecodeState::plain:
        feed_plain(byte);
        return;
    case DecodeState::escape:
        if (byte == '[' || byte == 'O') {
            decoder.state = byte == '[' ? DecodeState::csi : DecodeState::ss3;
            decoder.parameter = 0;
            decoder.parameter_done = false;
            return;
        }
        // Escape, then an ordinary key (Alt+key on most terminals).
        decoder.state = DecodeState::plain;
        // Alt+x gives 27, then x. The state is already plain, so if the second byte is another
        // Escape, it can begin a new sequence.
        key_queue_push(27);
        feed_plain(byte);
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
    }
}

void terminal_decoder_timeout()
{
    // Only a lone Escape yields a key; ESC [ 5 without its final byte yields none.
    if (decoder.state == DecodeState::escape) {
        key_queue_push(27);
    }
    decoder.state = DecodeState::plain; // a cut sequence is dropped
}

bool terminal_decoder_pending()
{
    return decoder.state != DecodeState::plain;
}

} // namespace host_viewer
