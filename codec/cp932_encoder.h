// Unicode to Shift_JIS (code page 932) through the committed table, with no
// iconv: for a C library without code page 932 (the web page's).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "codec/utf8.h" // decode_utf8

namespace codec {

// The bytes of character in code page 932 into out (room for 2); returns
// their count, or 0 when code page 932 has no such character. A character
// held twice or more has its first form in byte order, but the NEC-selected
// IBM rows 0xED-0xEE only for one that nothing else holds, as Windows
// encodes them.
size_t cp932_encode(uint32_t character, uint8_t* out);

// The UTF-8 text (count bytes) in code page 932, into out (size bytes).
// Returns the length written, or -1 when the text is not well-formed UTF-8,
// holds a character that code page 932 lacks, or does not fit.
long utf8_to_cp932(const char* text, size_t count, char* out, size_t size);

} // namespace codec
