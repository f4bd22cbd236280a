// How a member's stored name becomes a path on a Linux host: the one rule
// for unseal and for seal -x.
#pragma once

#include <stddef.h>

namespace host_extractor {

// Writes the host path of a stored name into out (size bytes): every '\'
// that is not the trail byte of a double-byte character becomes '/' (a lead
// byte before '/' is no pair: '/' always separates), and with to_utf8 the
// Shift_JIS name is converted to UTF-8 by the code page 932 table; a name
// that does not convert keeps its bytes. False when the path does not fit.
bool host_member_path(const char* name, bool to_utf8, char* out, size_t size);

} // namespace host_extractor
