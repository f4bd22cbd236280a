// The viewer's PC services in the page: the emulated PC (emulated/) with the
// page's canvas as its presenter, keys from the document, and the answers
// that a PC/AT with a serial port would give. Every wait for a key lets the
// browser run, so the viewer's own loops stay as they are.
#include "platform/viewer_platform.h"

#include "platform/emulated/emulated_pc.h"
#include "platform/emulated/emulated_video.h"
#include "platform/emulated/key_queue.h"
#include "platform/process.h"
#include "platform/web/page_bridge.h"

namespace {

// How long a key test with no key waiting hands the browser; the viewer
// tests again at once.
constexpr int key_test_wait_ms = 10;

struct KeyWaitState {
    bool announced = false; // the current wait was told to the page
    int count = 0;          // waits told so far in this viewing
};
KeyWaitState keys;

uint8_t canvas_pixels[VgaMemory::width * VgaMemory::height * 4];

void show_display_if_changed()
{
    if (emulated_video.mode != emulated_graphics_mode || !emulated_video.display_changed) {
        return;
    }
    static uint8_t colours[VgaMemory::width * VgaMemory::height];
    emulated_video.display.colours(colours);
    for (size_t i = 0; i < sizeof colours; ++i) {
        const uint32_t rgb = vga_palette[colours[i] & 15];
        canvas_pixels[4 * i] = static_cast<uint8_t>(rgb >> 16);
        canvas_pixels[4 * i + 1] = static_cast<uint8_t>(rgb >> 8);
        canvas_pixels[4 * i + 2] = static_cast<uint8_t>(rgb);
        canvas_pixels[4 * i + 3] = 0xFF;
    }
    web_page::display_draw(canvas_pixels);
    emulated_video.display_changed = false;
}

// Before the program waits: what it wrote is shown, and a wait with the
// display up is told to the page once.
void prepare_wait()
{
    platform_console_flush();
    show_display_if_changed();
    if (!keys.announced && emulated_video.mode == emulated_graphics_mode) {
        keys.announced = true;
        web_page::announce_key_wait(++keys.count);
    }
}

// Gives the browser its turn for wait_ms (none for 0), then takes the code
// the page has, if no code is queued. A code taken ends the current wait,
// so the next is told to the page again.
KeySources gather_page_keys(int wait_ms)
{
    if (wait_ms > 0) {
        prepare_wait();
        web_page::yield_to_browser(wait_ms);
    }
    if (host_viewer::key_queue_empty()) {
        const int code = web_page::take_key();
        if (code >= 0) {
            host_viewer::key_queue_push(static_cast<uint8_t>(code));
            keys.announced = false;
        }
    }
    return KeySources::open;
}

// Each viewing counts its waits from 1, so that wait k is page k's.
bool open_canvas()
{
    keys = KeyWaitState{};
    web_page::display_open();
    return true;
}

// The canvas is drawn as a wait begins (prepare_wait), not at every key test.
bool show_nothing(const VgaMemory&, bool)
{
    return false;
}

void nothing() {}

} // namespace

const Presenter initial_presenter = {
    open_canvas, web_page::display_close, show_nothing, gather_page_keys, nothing, nothing,
    key_test_wait_ms, key_test_wait_ms,
};

// --- Keyboard --------------------------------------------------------------

// emulated_keys.cpp's loops on the page's gather, called directly (see there).

bool key_available()
{
    gather_page_keys(0);
    if (host_viewer::key_queue_empty()) {
        gather_page_keys(key_test_wait_ms);
    }
    return !host_viewer::key_queue_empty();
}

uint8_t read_key()
{
    gather_page_keys(0);
    while (host_viewer::key_queue_empty()) {
        gather_page_keys(key_test_wait_ms);
    }
    return host_viewer::key_queue_pop().code;
}

// --- Machine ---------------------------------------------------------------

uint16_t read_serial_port_base()
{
    return 0x3F8;
}

bool is_dbcs_console()
{
    return web_page::language_is_japanese();
}
