// A page as the viewer draws it: 33 lines of 40 full-width kanji each and
// the more marker, through the viewer's own drawing code and fonts into
// whatever display memory the linked platform gives.
#pragma once

void draw_full_width_page();
