// A page as the viewer draws it: 33 lines of 40 full-width kanji each and
// the more marker, through the viewer's own drawing code and fonts.
#pragma once

#include "platform/host/machine/vga_memory.h"

// Draws the page into the fake machine's display memory and returns it.
const VgaMemory& draw_full_width_page();
