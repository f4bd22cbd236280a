// A text chosen in the page is shown as Shift_JIS. Most Japanese text today
// is UTF-8, and a file that is valid UTF-8 and holds a byte above 0x7F is
// practically never Shift_JIS Japanese: such a file is converted through the
// code page 932 table; every other file is shown as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace web_text {

// True when bytes are well-formed UTF-8 (no overlong form, no surrogate,
// nothing past U+10FFFF) and hold at least one byte above 0x7F.
bool is_utf8_beyond_ascii(const uint8_t* bytes, size_t count);

// The Shift_JIS (code page 932) form of well-formed UTF-8: a leading byte
// order mark is dropped and a character that code page 932 lacks becomes the
// geta mark (0x81 0xAC).
std::vector<uint8_t> utf8_to_sjis(const uint8_t* bytes, size_t count);

} // namespace web_text
