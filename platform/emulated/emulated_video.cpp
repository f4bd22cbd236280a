/*
 * Keeps the emulated adapter's state in one global. Mode sets and display writes raise
 * display_changed, which the key services lower once the presenter has shown the planes.
 */
#include "platform/emulated/emulated_video.h"

#include "platform/viewer_platform.h"

EmulatedVideo emulated_video;

bool is_text_mode(uint8_t mode)
{
    return mode <= 3 || mode == 7;
}

void emulated_mode_set(uint8_t number, bool clear)
{
    emulated_video.mode = number;
    emulated_video.display.set_map_mask(0x0F); // the mode set programs the sequencer afresh
    if (clear) {
        emulated_video.display.clear();
    }
    emulated_video.display_changed = true;
}

uint8_t get_video_mode()
{
    return emulated_video.mode;
}

void set_text_colour(uint16_t plane_mask)
{
    emulated_video.display.set_map_mask(static_cast<uint8_t>(plane_mask & 0xFF));
}

uint8_t display_read(uint16_t offset)
{
    return emulated_video.display.read(offset);
}

void display_write(uint16_t offset, uint8_t value)
{
    emulated_video.display.write(offset, value);
    // Raised without comparing values, so rewriting the same byte also counts as a change.
    emulated_video.display_changed = true;
}
