// Standard output and the exit status on a Linux host, through the C
// library's stdout: unbuffered on a terminal, 512-byte blocks otherwise. A
// terminal whose charset is not Shift_JIS gets the bytes converted, so the
// Japanese messages read right there; redirected output keeps the bytes.
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/host/console/terminal_charset.h"

namespace {

struct ConsoleState {
    bool ready = false;
    bool converting = false;
    host_console::ShiftJisToTerminal to_terminal;
    char redirected_buffer[512];
};
ConsoleState console;

void set_up_stdout_once()
{
    if (console.ready) {
        return;
    }
    console.ready = true;
    if (isatty(STDOUT_FILENO) == 0) {
        std::setvbuf(stdout, console.redirected_buffer, _IOFBF, sizeof console.redirected_buffer);
        return;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const char* charset = host_console::locale_charset();
    console.converting = !host_console::is_shift_jis_charset(charset) && console.to_terminal.open(charset);
}

void put_converted(const char* bytes, std::size_t count)
{
    if (count != 0) {
        std::fwrite(bytes, 1, count, stdout);
    }
}

} // namespace

void platform_console_put(uint8_t byte)
{
    set_up_stdout_once();
    if (!console.converting) {
        std::fputc(byte, stdout);
        return;
    }
    char shown[host_console::ShiftJisToTerminal::max_output];
    put_converted(shown, console.to_terminal.put(byte, shown));
}

void platform_console_flush()
{
    set_up_stdout_once();
    std::fflush(stdout);
}

void platform_exit(int status)
{
    set_up_stdout_once();
    if (console.converting) {
        char shown[host_console::ShiftJisToTerminal::max_output];
        put_converted(shown, console.to_terminal.finish(shown));
    }
    platform_console_flush();
    std::exit(status);
}
