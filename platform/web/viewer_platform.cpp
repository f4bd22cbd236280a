// The viewer's PC services in the page: the emulated mode 0x12 display of
// the Linux build (its VGA planes) drawn into the page's canvas, keys from
// the document, and the answers that a PC/AT with a serial port would give.
// Every wait for a key lets the browser run, so the viewer's own loops stay
// as they are.
#include "platform/viewer_platform.h"

#include "platform/host/machine/emulated_video.h"
#include "platform/process.h"
#include "platform/web/page_bridge.h"

namespace {

// How long a key test with no key waiting hands the browser; the viewer
// tests again at once.
constexpr int key_test_wait_ms = 10;

struct KeyWaitState {
    int pending = -1;       // a code taken from the page by a key test, not yet read
    bool announced = false; // the current wait was told to the page
    int count = 0;          // waits told so far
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

bool take_pending_key()
{
    if (keys.pending < 0) {
        keys.pending = web_page::take_key();
    }
    return keys.pending >= 0;
}

} // namespace

// --- Machine ---------------------------------------------------------------

uint16_t read_serial_port_base()
{
    return 0x3F8;
}

bool is_dbcs_console()
{
    return web_page::language_is_japanese();
}

// --- Keyboard --------------------------------------------------------------

bool key_available()
{
    if (take_pending_key()) {
        return true;
    }
    prepare_wait();
    web_page::yield_to_browser(key_test_wait_ms);
    return take_pending_key();
}

uint8_t read_key()
{
    while (!take_pending_key()) {
        prepare_wait();
        web_page::yield_to_browser(key_test_wait_ms);
    }
    const auto code = static_cast<uint8_t>(keys.pending);
    keys.pending = -1;
    keys.announced = false;
    return code;
}

// --- Video -----------------------------------------------------------------

void set_video_mode(uint16_t mode)
{
    const auto number = static_cast<uint8_t>(mode & 0x7F);
    const bool clear = (mode & 0x80) == 0;
    if (number == emulated_graphics_mode) {
        web_page::display_open();
    } else if (is_text_mode(number)) {
        web_page::display_close();
    } else {
        return; // a mode this layer does not provide, as a BIOS without it
    }
    emulated_mode_set(number, clear);
}
