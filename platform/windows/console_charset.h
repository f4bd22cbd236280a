// What the Windows unseal's console shows: the receiver's code page decides,
// once, for the output and for the member names shown in it.
#pragma once

#include <cstdint>

namespace windows_console {

// Shift_JIS as it is on a code page 932 console (as DOS with its
// double-byte table shows it), UTF-8 on a UTF-8 one, else ASCII with '?'
// for every character beyond it.
enum class Shown : uint8_t { shift_jis, utf8, ascii };

// The console's output code page, or the ANSI code page where the program
// has no console (started with its output in a pipe, no window of its own).
Shown shown_charset();

} // namespace windows_console
