// The process services every program of this project needs: standard output
// and the exit status. Each target of platform/ provides them.
#pragma once

#include <cstdint>

// Puts one byte on standard output. Standard output is a text stream: a line
// feed goes out as the target's line end. When standard output is the console
// the byte shows at once; when it is redirected it is buffered in blocks of
// 512 bytes, and what is left goes out at platform_exit.
void platform_console_put(uint8_t byte);

// Writes out whatever standard output still holds in its buffer.
void platform_console_flush();

// Ends the program with the given status, after writing out standard output.
[[noreturn]] void platform_exit(int status);
