// The terminal's sixel or kitty graphics as the emulated PC's screen, with
// standard input for the keys; before any screen opens, the keys alone.
#include "platform/linux/terminal/terminal.h"
#include "platform/linux/terminal/terminal_display.h"
#include "platform/linux/viewer/presenters.h"
#include "platform/linux/terminal/stdin_keys.h"

namespace host_viewer {

namespace {

void close_terminal()
{
    terminal_display_close();
    terminal_keyboard_off();
}

// The terminal is drawn at every wait: a resize or a continue after a stop
// redraws it even when display memory did not change.
bool show_terminal(const VgaMemory& display, bool changed)
{
    if (!terminal_display_is_open()) {
        return false;
    }
    terminal_display_show(display, changed);
    return true;
}

KeySources gather_terminal_keys(int wait_ms)
{
    if (wait_ms > 0) {
        stdin_keys_wait(wait_ms);
    }
    terminal_keyboard_on();
    stdin_keys_gather();
    return stdin_keys_ended() ? KeySources::ended : KeySources::open;
}

// Outside the graphics mode the terminal gets its own settings back between
// waits, so that what the program writes and what the user types look normal.
void idle_terminal()
{
    if (!terminal_display_is_open()) {
        terminal_keyboard_off();
    }
}

[[noreturn]] void interrupt_terminal()
{
    close_terminal();
    end_as_interrupted();
}

} // namespace

bool terminal_presenter_open(TerminalGraphics kind)
{
    return terminal_display_open(kind);
}

const Presenter terminal_presenter = {
    open_chosen_screen, close_terminal, show_terminal, gather_terminal_keys, idle_terminal, interrupt_terminal, 100, 200,
};

} // namespace host_viewer
