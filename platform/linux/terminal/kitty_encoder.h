// The mode 0x12 frame in kitty's graphics protocol: the frame scaled by a
// whole number as a PNG of 4-bit palette indices (the mode's 16 colours,
// zlib-compressed rows), sent base64 in chunks of at most 4096 bytes as
// image 1, shown at the cursor without moving it. Indices instead of RGB
// give zlib a sixth of the bytes to pack, which keeps a page quick.
#pragma once

#include <cstdint>
#include <string>

namespace host_viewer {

inline constexpr int kitty_image_id = 1;

// Replaces out with the commands that put frame (640 x 480 colour numbers,
// row by row) on the screen in place of the image shown before; false when
// making the PNG fails.
bool encode_kitty(const uint8_t* frame, int scale, std::string& out);

} // namespace host_viewer
