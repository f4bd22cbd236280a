// Shift_JIS (code page 932) to UTF-8 through the committed table, with no
// iconv: for the member names and the console of the static unseal.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace host_console {

bool is_sjis_lead(uint8_t byte);
bool is_sjis_trail(uint8_t byte);

// The Unicode character of a single byte (trail 0) or of a lead and trail
// byte pair; 0 when code page 932 has none there.
uint32_t cp932_character(uint8_t lead, uint8_t trail);

// Writes character as UTF-8 into out (room for 3 bytes: the table holds
// nothing beyond U+FFFF); returns the count.
size_t put_utf8(uint32_t character, char* out);

// Converts the NUL-terminated Shift_JIS text into out (size bytes, the NUL
// included). False, with out unspecified, when a byte or pair has no
// character, a lead byte ends the text, or the result does not fit.
bool sjis_to_utf8(const char* sjis, char* out, size_t size);

} // namespace host_console
