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
#include "platform/web/text_pages.h"

namespace {

// How long a key test with no key waiting hands the browser at most (a key
// given ends it at once); the viewer tests again at once.
constexpr int key_test_wait_ms = 10;
// How long a key test with a page shown reads the pages after it, before
// the browser has its turn.
constexpr double page_reading_slice_ms = 4;

struct KeyWaitState {
    bool announced = false; // the current wait was told to the page
    int count = 0;          // waits told so far in this viewing
};
KeyWaitState keys;

constexpr int pixel_count = VgaMemory::width * VgaMemory::height;
uint32_t canvas_pixels[pixel_count];

// A palette colour as one canvas pixel: its red, green, blue and opaque
// alpha bytes in memory order (WebAssembly is little-endian).
constexpr uint32_t canvas_pixel(uint32_t rgb)
{
    return 0xFF000000u | (rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu);
}

constexpr uint32_t canvas_palette[16] = {
    canvas_pixel(vga_palette[0]),  canvas_pixel(vga_palette[1]),  canvas_pixel(vga_palette[2]),
    canvas_pixel(vga_palette[3]),  canvas_pixel(vga_palette[4]),  canvas_pixel(vga_palette[5]),
    canvas_pixel(vga_palette[6]),  canvas_pixel(vga_palette[7]),  canvas_pixel(vga_palette[8]),
    canvas_pixel(vga_palette[9]),  canvas_pixel(vga_palette[10]), canvas_pixel(vga_palette[11]),
    canvas_pixel(vga_palette[12]), canvas_pixel(vga_palette[13]), canvas_pixel(vga_palette[14]),
    canvas_pixel(vga_palette[15]),
};

void show_display_if_changed()
{
    if (emulated_video.mode != emulated_graphics_mode || !emulated_video.display_changed) {
        return;
    }
    static uint8_t colours[pixel_count];
    emulated_video.display.colours(colours);
    for (int i = 0; i < pixel_count; ++i) {
        canvas_pixels[i] = canvas_palette[colours[i] & 15];
    }
    web_page::display_draw(reinterpret_cast<const uint8_t*>(canvas_pixels));
    emulated_video.display_changed = false;
}

// Before the program waits: what it wrote is shown, and a wait with the
// display up is told to the page once, the lines of the page it shows read.
void prepare_wait()
{
    platform_console_flush();
    show_display_if_changed();
    if (!keys.announced && emulated_video.mode == emulated_graphics_mode) {
        keys.announced = true;
        ++keys.count;
        text_pages_read_through(keys.count);
        web_page::announce_key_wait(keys.count);
    }
}

// Gives the browser its turn until a key comes or wait_ms pass (none for
// 0), then takes the code the page has, if no code is queued. A code taken
// ends the current wait, so the next is told to the page again. With a
// page shown, the pages after it are read a slice at a time before each
// turn, the browser's turns coming at once until every page is read.
KeySources gather_page_keys(int wait_ms)
{
    if (wait_ms > 0) {
        prepare_wait();
        const bool reading =
            emulated_video.mode == emulated_graphics_mode && text_pages_read_more(page_reading_slice_ms);
        web_page::yield_until_key(reading ? 0 : wait_ms);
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
