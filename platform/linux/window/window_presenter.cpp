// The SDL2 window as the emulated PC's screen; its keys and standard
// input's are gathered together.
#include <poll.h>
#include <unistd.h>

#include "platform/emulated/emulated_video.h"
#include "platform/linux/terminal/terminal.h"
#include "platform/linux/viewer/host_viewer.h"
#include "platform/linux/viewer/presenters.h"
#include "platform/linux/terminal/stdin_keys.h"
#include "platform/linux/window/window.h"

namespace host_viewer {

namespace {

// Where the window's events cannot be waited for together with standard
// input, a window wait is cut into slices of this length to look at
// standard input in between.
constexpr int window_slice_ms = 10;

void close_window()
{
    window_close();
    terminal_keyboard_off();
}

bool show_window(const VgaMemory&, bool changed)
{
    if (!changed || !window_is_open()) {
        return false;
    }
    window_show();
    return true;
}

// Sleeps on the window's connection, and on standard input while it may
// still give codes, at once.
void wait_on_window_and_stdin(int window_fd, int timeout_ms)
{
    pollfd sources[2] = {{window_fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    poll(sources, stdin_keys_ended() ? 1 : 2, timeout_ms);
}

void wait_on_key_sources(int timeout_ms)
{
    const int window_fd = window_event_fd();
    if (window_fd >= 0) {
        wait_on_window_and_stdin(window_fd, timeout_ms);
    } else if (!window_is_open()) {
        stdin_keys_wait(timeout_ms);
    } else if (stdin_keys_ended()) {
        window_wait(timeout_ms);
    } else {
        window_wait(timeout_ms < window_slice_ms ? timeout_ms : window_slice_ms);
    }
}

KeySources gather_window_keys(int wait_ms)
{
    if (wait_ms > 0) {
        wait_on_key_sources(wait_ms);
    }
    terminal_keyboard_on();
    stdin_keys_gather();
    window_gather();
    if (window_closed_by_user()) {
        return KeySources::closed;
    }
    return stdin_keys_ended() && !window_is_open() ? KeySources::ended : KeySources::open;
}

// Outside the graphics mode the terminal gets its own settings back between
// waits, so that what the program writes and what the user types look normal.
void idle_window()
{
    if (!window_is_open()) {
        terminal_keyboard_off();
    }
}

[[noreturn]] void interrupt_window()
{
    close_window();
    end_as_interrupted();
}

} // namespace

bool window_presenter_open()
{
    return window_open(window_title(), &emulated_video.display);
}

const Presenter window_presenter = {
    open_chosen_screen, close_window, show_window, gather_window_keys, idle_window, interrupt_window, 100, 200,
};

} // namespace host_viewer
