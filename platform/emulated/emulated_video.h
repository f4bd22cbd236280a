// The VGA that the Linux and the web layers emulate: mode 0x12's planes in
// memory, the mode in force, and whether the planes changed since they were
// last shown. It gives the viewer's display services (display memory, the
// Map Mask, the mode number); each layer opens and closes its own screen.
#pragma once

#include <cstdint>

#include "platform/emulated/vga_memory.h"

inline constexpr uint8_t emulated_text_mode = 0x03;
inline constexpr uint8_t emulated_graphics_mode = 0x12;

struct EmulatedVideo {
    uint8_t mode = emulated_text_mode;
    bool display_changed = true;
    VgaMemory display;
};

extern EmulatedVideo emulated_video;

// The text modes that a VGA BIOS sets: 0..3 and 7.
bool is_text_mode(uint8_t mode);

// What a BIOS mode set does to the adapter once the layer's screen is there:
// the mode in force, all planes enabled, the planes cleared unless told not.
void emulated_mode_set(uint8_t number, bool clear);
