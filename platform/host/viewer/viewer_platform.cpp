// The viewer's PC services on a Linux host: an emulated mode 0x12 display in
// an SDL2 window or, where none can open, in the terminal with sixel or kitty
// graphics; keys from standard input and from that window, and the machine's
// answers that a PC/AT with a serial port would give.
#include "platform/viewer_platform.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <poll.h>
#include <unistd.h>

#include "platform/host/console/terminal_charset.h"
#include "platform/host/machine/emulated_video.h"
#include "platform/host/viewer/host_viewer.h"
#include "platform/host/viewer/key_queue.h"
#include "platform/host/viewer/stdin_keys.h"
#include "platform/host/viewer/terminal_display.h"
#include "platform/host/viewer/window.h"
#include "platform/process.h"

namespace {

constexpr uint8_t escape_code = 27;

// How long one key test sleeps on the key sources when no code is there. The
// viewer tests again at once, so this is what keeps a waiting page idle; a
// code that comes ends the sleep.
constexpr int key_test_wait_ms = 100;
constexpr int key_read_wait_ms = 200;
// Where the window's events cannot be waited for together with standard
// input, a window wait is cut into slices of this length to look at
// standard input in between.
constexpr int window_slice_ms = 10;

struct TitleState {
    char text[300] = "mojiview";
};
TitleState title;

bool display_is_open()
{
    return host_viewer::window_is_open() || host_viewer::terminal_display_is_open();
}

// The window or the terminal shows display memory whenever the program
// waits for a key; the planes are converted only when something was written
// since (or the terminal was resized).
void show_display_if_changed()
{
    if (host_viewer::terminal_display_is_open()) {
        host_viewer::terminal_display_show(emulated_video.display, emulated_video.display_changed);
        emulated_video.display_changed = false;
    } else if (emulated_video.display_changed && host_viewer::window_is_open()) {
        host_viewer::window_show();
        emulated_video.display_changed = false;
    }
}

void gather_keys()
{
    host_viewer::terminal_keyboard_on();
    host_viewer::stdin_keys_gather();
    host_viewer::window_gather();
}

// No source can give a code any more: the wait ends as if Escape were pressed.
bool keys_exhausted()
{
    return host_viewer::window_closed_by_user() ||
           (host_viewer::stdin_keys_ended() && !host_viewer::window_is_open());
}

// Sleeps on the window's connection, and on standard input while it may
// still give codes, at once.
void wait_on_window_and_stdin(int window_fd, int timeout_ms)
{
    pollfd sources[2] = {{window_fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    poll(sources, host_viewer::stdin_keys_ended() ? 1 : 2, timeout_ms);
}

void wait_on_key_sources(int timeout_ms)
{
    const int window_fd = host_viewer::window_event_fd();
    if (window_fd >= 0) {
        wait_on_window_and_stdin(window_fd, timeout_ms);
    } else if (!host_viewer::window_is_open()) {
        host_viewer::stdin_keys_wait(timeout_ms);
    } else if (host_viewer::stdin_keys_ended()) {
        host_viewer::window_wait(timeout_ms);
    } else {
        host_viewer::window_wait(timeout_ms < window_slice_ms ? timeout_ms : window_slice_ms);
    }
}

// Outside the graphics mode the terminal gets its own settings back between
// waits, so that what the program writes and what the user types look normal.
void release_terminal_in_text_mode()
{
    if (!display_is_open()) {
        host_viewer::terminal_keyboard_off();
    }
}

// Ctrl-C at a key test ends the program as the interruption would, with the
// screen and the terminal as they were before.
[[noreturn]] void interrupt_program()
{
    host_viewer::window_close();
    host_viewer::terminal_display_close();
    host_viewer::terminal_keyboard_off();
    platform_console_flush();
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    _exit(130);
}

bool open_window()
{
    return host_viewer::window_open(host_viewer::window_title(), &emulated_video.display);
}

bool open_terminal_display(host_viewer::TerminalGraphics graphics)
{
    if (host_viewer::terminal_display_open(graphics)) {
        return true;
    }
    std::fprintf(stderr, "mojiview: %s\n", host_viewer::terminal_display_failure());
    return false;
}

void report_no_window()
{
    std::fprintf(stderr, "mojiview: no window: %s\n", host_viewer::window_failure());
}

// Mode 0x12 on the display that MOJIVIEW_DISPLAY names, or else on a window
// when one opens, or else in the terminal when it draws graphics. When none
// opens, standard error says why, and the mode switch fails.
bool open_graphics_display()
{
    host_viewer::DisplayChoice choice = host_viewer::DisplayChoice::automatic;
    if (!host_viewer::parse_display_choice(std::getenv(host_viewer::display_variable), choice)) {
        return false;
    }
    switch (choice) {
    case host_viewer::DisplayChoice::window:
        if (open_window()) {
            return true;
        }
        report_no_window();
        return false;
    case host_viewer::DisplayChoice::sixel:
        return open_terminal_display(host_viewer::TerminalGraphics::sixel);
    case host_viewer::DisplayChoice::kitty:
        return open_terminal_display(host_viewer::TerminalGraphics::kitty);
    case host_viewer::DisplayChoice::automatic:
        break;
    }
    if (open_window()) {
        return true;
    }
    const host_viewer::TerminalGraphics graphics = host_viewer::detect_terminal_graphics();
    if (graphics != host_viewer::TerminalGraphics::none && host_viewer::terminal_display_open(graphics)) {
        return true;
    }
    report_no_window();
    if (graphics != host_viewer::TerminalGraphics::none) {
        std::fprintf(stderr, "mojiview: %s\n", host_viewer::terminal_display_failure());
        return false;
    }
    std::fprintf(
        stderr,
        "mojiview: no terminal graphics: %s\n"
        "mojiview: run it in a desktop session (or over ssh -X), or in a terminal that draws sixel or "
        "kitty graphics, such as xterm -ti vt340; %s=window, sixel or kitty chooses the display\n",
        host_viewer::terminal_graphics_missing(), host_viewer::display_variable);
    return false;
}

bool starts_japanese(const char* locale)
{
    return locale[0] == 'j' && locale[1] == 'a' &&
           (locale[2] == '\0' || locale[2] == '_' || locale[2] == '.' || locale[2] == '@');
}

} // namespace

namespace host_viewer {

void remember_file_name(const char* name)
{
    if (name == nullptr) {
        std::strcpy(title.text, "mojiview");
        return;
    }
    static constexpr char prefix[] = "mojiview - ";
    std::size_t length = sizeof prefix - 1;
    std::memcpy(title.text, prefix, length);
    // Copy the name as far as it is UTF-8; any other byte shows as '?'.
    const auto* in = reinterpret_cast<const unsigned char*>(name);
    while (*in != 0 && length + 4 < sizeof title.text) {
        int extra = 0;
        if (*in >= 0xC2 && *in <= 0xDF) {
            extra = 1;
        } else if (*in >= 0xE0 && *in <= 0xEF) {
            extra = 2;
        } else if (*in >= 0xF0 && *in <= 0xF4) {
            extra = 3;
        }
        bool whole = *in < 0x80 || extra > 0;
        for (int i = 1; whole && i <= extra; ++i) {
            whole = (in[i] & 0xC0) == 0x80;
        }
        if (!whole) {
            title.text[length++] = '?';
            ++in;
            continue;
        }
        for (int i = 0; i <= extra; ++i) {
            title.text[length++] = static_cast<char>(*in++);
        }
    }
    title.text[length] = '\0';
}

const char* window_title()
{
    return title.text;
}

} // namespace host_viewer

// --- Machine ---------------------------------------------------------------

uint16_t read_serial_port_base()
{
    return 0x3F8;
}

// Japanese prompts where the locale is Japanese and the console shows
// Japanese (UTF-8 or Shift_JIS): under any other charset they would be only
// question marks.
bool is_dbcs_console()
{
    return starts_japanese(host_console::locale_name()) &&
           host_console::console_charset() != host_console::ConsoleCharset::ascii;
}

// --- Keyboard --------------------------------------------------------------

bool key_available()
{
    show_display_if_changed();
    gather_keys();
    if (host_viewer::key_queue_empty() && !keys_exhausted()) {
        wait_on_key_sources(key_test_wait_ms);
        gather_keys();
    }
    if (!keys_exhausted() && !host_viewer::key_queue_empty() && host_viewer::key_queue_front().interrupts) {
        interrupt_program();
    }
    const bool available = keys_exhausted() || !host_viewer::key_queue_empty();
    release_terminal_in_text_mode();
    return available;
}

uint8_t read_key()
{
    show_display_if_changed();
    uint8_t code = escape_code;
    for (;;) {
        gather_keys();
        if (host_viewer::window_closed_by_user()) {
            break;
        }
        if (!host_viewer::key_queue_empty()) {
            code = host_viewer::key_queue_pop().code;
            break;
        }
        if (keys_exhausted()) {
            break;
        }
        wait_on_key_sources(key_read_wait_ms);
    }
    release_terminal_in_text_mode();
    return code;
}

// --- Video -----------------------------------------------------------------

void set_video_mode(uint16_t mode)
{
    const auto number = static_cast<uint8_t>(mode & 0x7F);
    const bool clear = (mode & 0x80) == 0;
    if (number == emulated_graphics_mode) {
        if (!open_graphics_display()) {
            return; // no display: the mode stays as it was
        }
        host_viewer::terminal_keyboard_on();
    } else if (is_text_mode(number)) {
        host_viewer::window_close();
        host_viewer::terminal_display_close();
        host_viewer::terminal_keyboard_off();
    } else {
        return; // a mode this layer does not provide, as a BIOS without it
    }
    emulated_mode_set(number, clear);
}
