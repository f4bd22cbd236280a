// The key waits of the emulated PC, through the presenter's gather. The
// page does not compile this file: Asyncify, built to follow only direct
// calls into a wait, cannot keep a stack that waits through the presenter's
// pointer, so the page's layer runs the same loop on its gather directly.
#include "platform/emulated/emulated_pc.h"
#include "platform/emulated/emulated_video.h"
#include "platform/emulated/key_queue.h"
#include "platform/process.h"
#include "platform/viewer_platform.h"

namespace {

constexpr uint8_t escape_code = 27;

void show_display(const Presenter& presenter)
{
    if (presenter.show(emulated_video.display, emulated_video.display_changed)) {
        emulated_video.display_changed = false;
    }
}

} // namespace

// --- Keyboard --------------------------------------------------------------

// Each wait first writes out what the console holds, so that a prompt
// reaches a pipe or a log before the key it asks for.
bool key_available()
{
    platform_console_flush();
    const Presenter& presenter = emulated_pc_presenter();
    show_display(presenter);
    KeySources sources = presenter.gather(0);
    if (host_viewer::key_queue_empty() && sources == KeySources::open) {
        sources = presenter.gather(presenter.key_test_wait_ms);
    }
    if (sources == KeySources::open && !host_viewer::key_queue_empty() &&
        host_viewer::key_queue_front().interrupts) {
        presenter.interrupt();
    }
    const bool available = sources != KeySources::open || !host_viewer::key_queue_empty();
    presenter.idle();
    return available;
}

uint8_t read_key()
{
    platform_console_flush();
    const Presenter& presenter = emulated_pc_presenter();
    show_display(presenter);
    uint8_t code = escape_code;
    KeySources sources = presenter.gather(0);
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
        sources = presenter.gather(presenter.key_read_wait_ms);
    }
    presenter.idle();
    return code;
}

