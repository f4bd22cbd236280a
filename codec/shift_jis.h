// The byte classes of Shift_JIS (code page 932): the one test of a lead and
// of a trail byte for every program, unseal's DOS build included, so this
// keeps to what a 16-bit DOS compiler builds.
#pragma once

#include <cstdint>

// True for a lead byte (0x81-0x9F, 0xE0-0xFC): the byte after it is its
// trail byte, even when that is 0x5C, which is then part of a character and no separator.
bool is_sjis_lead_byte(uint8_t byte);

// True for a byte that may follow a lead byte (0x40-0x7E, 0x80-0xFC).
bool is_sjis_trail_byte(uint8_t byte);
