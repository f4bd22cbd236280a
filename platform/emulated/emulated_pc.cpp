#include "platform/emulated/emulated_pc.h"

#include "platform/emulated/emulated_video.h"
#include "platform/viewer_platform.h"

namespace {

const Presenter* presenter = &initial_presenter;

} // namespace

void emulated_pc_present(const Presenter* chosen)
{
    presenter = chosen;
}

const Presenter& emulated_pc_presenter()
{
    return *presenter;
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
