#include "platform/emulated/emulated_pc.h"

#include "platform/emulated/emulated_video.h"
#include "platform/emulated/key_queue.h"
#include "platform/viewer_platform.h"

namespace {

constexpr uint8_t escape_code = 27;

const Presenter* presenter = &initial_presenter;

void show_display()
{
    if (presenter->show(emulated_video.display, emulated_video.display_changed)) {
        emulated_video.display_changed = false;
    }
}

} // namespace

void emulated_pc_present(const Presenter* chosen)
{
    presenter = chosen;
}

// --- Keyboard --------------------------------------------------------------

bool key_available()
{
    show_display();
    KeySources sources = presenter->gather(0);
    if (host_viewer::key_queue_empty() && sources == KeySources::open) {
        sources = presenter->gather(presenter->key_test_wait_ms);
    }
    if (sources == KeySources::open && !host_viewer::key_queue_empty() &&
        host_viewer::key_queue_front().interrupts) {
        presenter->interrupt();
    }
    const bool available = sources != KeySources::open || !host_viewer::key_queue_empty();
    presenter->idle();
    return available;
}

uint8_t read_key()
{
    show_display();
    uint8_t code = escape_code;
    KeySources sources = presenter->gather(0);
    for (;;) {
        if (sources == KeySources::closed) {
            break;
        }
        if (!host_viewer::key_queue_empty()) {
            code = host_viewer::key_queue_pop().code;
            break;
        }
        if (sources == KeySources::ended) {
            break;
        }
        sources = presenter->gather(presenter->key_read_wait_ms);
    }
    presenter->idle();
    return code;
}

// --- Video -----------------------------------------------------------------

void set_video_mode(uint16_t mode)
{
    const auto number = static_cast<uint8_t>(mode & 0x7F);
    const bool clear = (mode & 0x80) == 0;
    if (number == emulated_graphics_mode) {
        if (!presenter->open()) {
            return; // no screen: the mode stays as it was
        }
    } else if (is_text_mode(number)) {
        presenter->close();
    } else {
        return; // a mode this layer does not provide, as a BIOS without it
    }
    emulated_mode_set(number, clear);
}
