// Standard output and the exit status on a Linux host, through the C
// library's stdout: unbuffered on a terminal, 512-byte blocks otherwise.
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

char redirected_buffer[512];

void set_up_stdout_once()
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    if (isatty(STDOUT_FILENO) != 0) {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    } else {
        std::setvbuf(stdout, redirected_buffer, _IOFBF, sizeof redirected_buffer);
    }
}

} // namespace

void platform_console_put(uint8_t byte)
{
    set_up_stdout_once();
    std::fputc(byte, stdout);
}

void platform_console_flush()
{
    set_up_stdout_once();
    std::fflush(stdout);
}

void platform_exit(int status)
{
    platform_console_flush();
    std::exit(status);
}
