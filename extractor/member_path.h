// Member names come from the archive, so they are outside input that chooses
// where a file goes. This is the one test every name passes before a file is
// created for it, the same on every target.
#pragma once

#include <cstdint>

#include "codec/shift_jis.h" // is_sjis_lead_byte, which the rule follows

// True when path names a file inside the current directory, the one rule
// for every reader and every unseal: it is not empty, not absolute, carries
// no drive letter, and each of its components ('\' or '/' between them)
// names something: none is empty or made of dots and blanks only (".", "..",
// or a spelling that file systems read as one of them). '/' always
// separates; '\' separates except as the trail byte of a double-byte
// character.
bool member_path_is_safe(const char* path);
