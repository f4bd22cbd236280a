// Standard output and the exit status on a Linux host, through the C
// library's stdout: unbuffered on a terminal, 512-byte blocks otherwise. The
// Shift_JIS output is shown by the rule that unseal and seal follow
// (console_charset): in UTF-8 under a UTF-8 locale, as it is under a
// Shift_JIS one, else in ASCII with '?' for each character beyond it; the
// same whether standard output is a terminal or not, so that a prompt reads
// the same on the screen and in a log.
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/linux/console/terminal_charset.h"

namespace {

struct ConsoleState {
    bool ready = false;
    bool converting = false;
    host_console::ShiftJisToTerminal to_terminal;
    char redirected_buffer[512];
};
ConsoleState console;

void choose_conversion()
{
    switch (host_console::console_charset()) {
    case host_console::ConsoleCharset::utf8:
        console.converting = console.to_terminal.open("UTF-8");
        break;
    case host_console::ConsoleCharset::shift_jis:
        console.converting = false;
        break;
    default:
        console.converting = console.to_terminal.open("ASCII");
        break;
    }
}

void set_up_stdout_once()
{
    if (console.ready) {
        return;
    }
    console.ready = true;
    choose_conversion();
    if (isatty(STDOUT_FILENO) == 0) {
        std::setvbuf(stdout, console.redirected_buffer, _IOFBF, sizeof console.redirected_buffer);
        return;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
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
