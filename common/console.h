// Console output shared by both programs: every message goes through here.
#pragma once

// Writes a NUL-terminated byte string to standard output, byte by byte,
// adding no newline.
void console_write(const char* text);
