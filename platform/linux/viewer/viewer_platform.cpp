// The viewer's PC services on a Linux host: the emulated PC (emulated/)
// presented in an SDL2 window or, where none can open, in the terminal with
// sixel or kitty graphics (presenters.h); which one is chosen here, once, as
// mode 0x12 is set. Keys come from standard input and from that window; the
// machine answers as a PC/AT with a serial port would.
#include "platform/viewer_platform.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "codec/utf8.h"
#include "platform/emulated/emulated_pc.h"
#include "platform/linux/console/terminal_charset.h"
#include "platform/linux/terminal/terminal.h"
#include "platform/linux/terminal/terminal_display.h"
#include "platform/linux/viewer/host_viewer.h"
#include "platform/linux/viewer/presenters.h"
#include "platform/linux/window/window.h"
#include "platform/process.h"

// Before a screen opens the keys come from the terminal (or a pipe) alone.
const Presenter initial_presenter = host_viewer::terminal_presenter;

namespace {

struct TitleState {
    char text[300] = "mojiview";
};
TitleState title;

bool open_window()
{
    if (!host_viewer::window_presenter_open()) {
        return false;
    }
    emulated_pc_present(&host_viewer::window_presenter);
    return true;
}

bool open_terminal(host_viewer::TerminalGraphics graphics)
{
    if (!host_viewer::terminal_presenter_open(graphics)) {
        return false;
    }
    emulated_pc_present(&host_viewer::terminal_presenter);
    return true;
}

bool open_terminal_display(host_viewer::TerminalGraphics graphics)
{
    if (open_terminal(graphics)) {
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
    if (graphics != host_viewer::TerminalGraphics::none && open_terminal(graphics)) {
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

bool open_chosen_screen()
{
    if (!open_graphics_display()) {
        return false;
    }
    terminal_keyboard_on();
    return true;
}

void end_as_interrupted()
{
    platform_console_flush();
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    _exit(130);
}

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
    const auto* in = reinterpret_cast<const uint8_t*>(name);
    std::size_t left = std::strlen(name);
    while (left > 0 && length + 4 < sizeof title.text) {
        uint32_t character = 0;
        std::size_t taken = codec::decode_utf8(in, left, character);
        if (taken == 0) {
            title.text[length++] = '?';
            taken = 1;
        } else {
            std::memcpy(title.text + length, in, taken);
            length += taken;
        }
        in += taken;
        left -= taken;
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
