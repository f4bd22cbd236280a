// Placeholder until the generated table lands: every glyph blank.
#include "viewer/fonts/fonts.h"

const uint8_t HalfWidthFont[256 * half_width_glyph_bytes] = {};
