// The mode 0x12 frame as sixel graphics (DEC's VT340 and the terminals that
// followed it): the 16 colours of the mode's palette in colour registers,
// each band of six pixel rows drawn colour by colour with run lengths, only
// the colours the band uses. Colour 0 is the image's background, which the
// terminal fills over the whole raster, so black pixels cost nothing.
#pragma once

#include <cstdint>
#include <string>

namespace host_viewer {

// Replaces out with the DCS string that draws frame (640 x 480 colour
// numbers, row by row) scaled by a whole number at the cursor.
void encode_sixel(const uint8_t* frame, int scale, std::string& out);

} // namespace host_viewer
