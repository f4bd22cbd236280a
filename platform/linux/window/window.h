// The window that stands in for the VGA screen in mode 0x12: it shows the
// emulated display memory through the mode's 16-colour palette, scaled by a
// whole number with square pixels and black bars around when its shape does
// not fit, and it is a key source of its own.
#pragma once

#include <SDL.h>
#include <cstdint>

#include "platform/emulated/vga_memory.h"

namespace host_viewer {

// Converts the four planes to one 0xFFRRGGBB pixel per screen pixel, row by
// row; pitch is the length of a row in pixels.
void planes_to_pixels(const VgaMemory& vga, uint32_t* pixels, int pitch);

// Opens the window, titled title (UTF-8), showing vga; false when no window
// can be opened (no display).
bool window_open(const char* title, const VgaMemory* vga);
// Why the last window_open() failed, for a message.
const char* window_failure();
void window_close();
bool window_is_open();

// True once the user has closed the window.
bool window_closed_by_user();

// Converts display memory's planes and shows them.
void window_show();

// Moves the window's key presses into the key queue and repaints on expose
// and resize; does not wait.
void window_gather();

// Sleeps until the window has an event or timeout_ms passed.
void window_wait(int timeout_ms);

// A descriptor that becomes readable when the window has events for
// window_gather (the X server connection), or -1 where there is none. Valid
// right after window_gather has taken all events.
int window_event_fd();

// The key codes of a key press in the window, pushed to the key queue; false
// when the key gives none here (printable keys come as text input).
bool push_codes_of_key(SDL_Keycode key, uint16_t modifiers);

// The window's largest whole-number scale of 640 x 480 that fits in an area
// of width x height, at least 1.
int whole_scale_within(int width, int height);

} // namespace host_viewer
