// Placeholder until the generated table lands: every glyph blank.
#include "viewer/fonts/fonts.h"

const uint8_t FullWidthFont[full_width_rows * full_width_cells_per_row * full_width_glyph_bytes] = {};
