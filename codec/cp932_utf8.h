// Shift_JIS (code page 932) to Unicode through the committed table, with no
// iconv: for the member names and the console of the static unseal, and for
// any target whose own calls take UTF-16 (every character of the table is
// below U+10000, one UTF-16 unit).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "codec/shift_jis.h"
#include "codec/utf8.h" // put_utf8

namespace codec {

// The Unicode character of a single byte (trail 0) or of a lead and trail
// byte pair; 0 when code page 932 has none there.
uint32_t cp932_character(uint8_t lead, uint8_t trail);

// Converts the NUL-terminated Shift_JIS text into out (size bytes, the NUL
// included). False, with out unspecified, when a byte or pair has no
// character, a lead byte ends the text, or the result does not fit.
bool sjis_to_utf8(const char* sjis, char* out, size_t size);

} // namespace codec
