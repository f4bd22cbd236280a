// The viewer's PC services in the page: the emulated mode 0x12 display of
// the Linux build (its VGA planes) drawn into the page's canvas, keys from
// the document, and the answers that a PC/AT with a serial port would give.
// Every wait for a key lets the browser run, so the viewer's own loops stay
// as they are.
#include "platform/viewer_platform.h"

#include "platform/host/machine/vga_memory.h"
#include "platform/process.h"
#include "platform/web/page_bridge.h"

namespace {

constexpr uint8_t colour_text_mode = 0x03;
constexpr uint8_t vga_graphics_mode = 0x12;
// How long a key test with no key waiting hands the browser; the viewer
// tests again at once.
constexpr int key_test_wait_ms = 10;

struct VideoState {
    uint8_t mode = colour_text_mode;
    bool display_changed = true;
};
VideoState video;

VgaMemory display;

struct KeyWaitState {
    int pending = -1;       // a code taken from the page by a key test, not yet read
    bool announced = false; // the current wait was told to the page
    int count = 0;          // waits told so far
};
KeyWaitState keys;

uint8_t canvas_pixels[VgaMemory::width * VgaMemory::height * 4];

bool is_text_mode(uint8_t mode)
{
    return mode <= 3 || mode == 7;
}

void show_display_if_changed()
{
    if (video.mode != vga_graphics_mode || !video.display_changed) {
        return;
    }
    static uint8_t colours[VgaMemory::width * VgaMemory::height];
    display.colours(colours);
    for (size_t i = 0; i < sizeof colours; ++i) {
        const uint32_t rgb = vga_palette[colours[i] & 15];
        canvas_pixels[4 * i] = static_cast<uint8_t>(rgb >> 16);
        canvas_pixels[4 * i + 1] = static_cast<uint8_t>(rgb >> 8);
        canvas_pixels[4 * i + 2] = static_cast<uint8_t>(rgb);
        canvas_pixels[4 * i + 3] = 0xFF;
    }
    web_page::display_draw(canvas_pixels);
    video.display_changed = false;
}

// Before the program waits: what it wrote is shown, and a wait with the
// display up is told to the page once.
void prepare_wait()
{
    platform_console_flush();
    show_display_if_changed();
    if (!keys.announced && video.mode == vga_graphics_mode) {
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

uint8_t get_video_mode()
{
    return video.mode;
}

void set_video_mode(uint16_t mode)
{
    const auto number = static_cast<uint8_t>(mode & 0x7F);
    const bool clear = (mode & 0x80) == 0;
    if (number == vga_graphics_mode) {
        web_page::display_open();
    } else if (is_text_mode(number)) {
        web_page::display_close();
    } else {
        return; // a mode this layer does not provide, as a BIOS without it
    }
    video.mode = number;
    display.set_map_mask(0x0F); // the mode set programs the sequencer afresh
    if (clear) {
        display.clear();
    }
    video.display_changed = true;
}

void set_text_colour(uint16_t plane_mask)
{
    display.set_map_mask(static_cast<uint8_t>(plane_mask & 0xFF));
}

uint8_t display_read(uint16_t offset)
{
    return display.read(offset);
}

void display_write(uint16_t offset, uint8_t value)
{
    display.write(offset, value);
    video.display_changed = true;
}
