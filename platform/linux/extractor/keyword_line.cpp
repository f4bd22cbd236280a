// The keyword line on a Linux host. The keyword is a secret, so at a
// terminal it is read without echo (quiet_terminal.cpp). Plain C library
// calls only: the static unseal is built without the C++ library.
#include <errno.h>
#include <unistd.h>

#include "platform/extractor_platform.h"
#include "platform/linux/extractor/quiet_terminal.h"
#include "platform/process.h"

namespace {

// The next byte of standard input as a text stream: -1 at its end, at a read
// error and at a 0x1A byte; carriage returns are dropped.
int next_text_byte()
{
    for (;;) {
        unsigned char byte = 0;
        ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || byte == 0x1A) {
            return -1;
        }
        if (byte != '\r') {
            return byte;
        }
    }
}

} // namespace

int16_t read_keyword_line(char* buffer, int16_t size)
{
    platform_console_flush();
    const bool quiet = quiet_terminal_on(false, false);
    int16_t stored = 0;
    int byte = 0;
    while (stored < size - 1) {
        byte = next_text_byte();
        if (byte < 0) {
            break;
        }
        buffer[stored++] = static_cast<char>(byte);
        if (byte == '\n') {
            break;
        }
    }
    buffer[stored] = '\0';
    // Of a line cut short at a terminal, the rest is read and dropped here,
    // while echo is still off: left in the terminal's queue it would be read
    // by the shell after the program ends, and shown.
    if (quiet_terminal_is_on() && stored == size - 1 && byte != '\n') {
        while ((byte = next_text_byte()) >= 0 && byte != '\n') {
        }
    }
    quiet_terminal_off();
    // The Enter that ended the line was not echoed.
    if (quiet && isatty(STDOUT_FILENO) != 0) {
        platform_console_put('\n');
    }
    return stored == 0 && byte < 0 ? -1 : stored;
}
