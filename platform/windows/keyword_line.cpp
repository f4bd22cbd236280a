// The keyword line on Windows. At the console it is read without echo: the
// console's line editing stays on (backspace works), its echo is off until
// the line is in, and a Ctrl-C or a closed window meanwhile gives the
// console its mode back. From a pipe or a file it is one line of bytes.
// Either way the bytes are those the receiver's console code page gives.
#include "platform/extractor_platform.h"

#include <windows.h>

#include "platform/process.h"

namespace {

constexpr uint8_t end_of_file_mark = 0x1A;

struct QuietConsole {
    HANDLE input;
    DWORD saved_mode;
    volatile LONG echo_is_off;
};
QuietConsole quiet;

void restore_echo()
{
    if (InterlockedExchange(&quiet.echo_is_off, 0) != 0) {
        SetConsoleMode(quiet.input, quiet.saved_mode);
    }
}

// Runs on a thread of its own when the console's user ends the program.
BOOL WINAPI on_console_event(DWORD /*event*/)
{
    restore_echo();
    return FALSE; // and the program ends as it would have
}

bool echo_off(HANDLE input)
{
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode)) {
        return false;
    }
    quiet.input = input;
    quiet.saved_mode = mode;
    SetConsoleCtrlHandler(on_console_event, TRUE);
    const DWORD quiet_mode = (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;
    quiet.echo_is_off = 1;
    if (!SetConsoleMode(input, quiet_mode)) {
        quiet.echo_is_off = 0;
    }
    return true;
}

// The next byte of the input as a text stream: -1 at its end, at a read
// error and at a 0x1A byte; carriage returns are dropped.
int next_text_byte(HANDLE input)
{
    for (;;) {
        uint8_t byte = 0;
        DWORD got = 0;
        if (!ReadFile(input, &byte, 1, &got, nullptr) || got == 0 || byte == end_of_file_mark) {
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
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const bool at_console = echo_off(input);
    int16_t stored = 0;
    int byte = 0;
    while (stored < size - 1) {
        byte = next_text_byte(input);
        if (byte < 0) {
            break;
        }
        buffer[stored++] = static_cast<char>(byte);
        if (byte == '\n') {
            break;
        }
    }
    buffer[stored] = '\0';
    // The rest of a line cut short at the console is read and dropped while
    // the echo is still off, so that none of the secret is left to show.
    if (at_console && stored == size - 1 && byte != '\n') {
        while ((byte = next_text_byte(input)) >= 0 && byte != '\n') {
        }
    }
    restore_echo();
    if (at_console) {
        SetConsoleCtrlHandler(on_console_event, FALSE);
        DWORD mode = 0;
        // The Enter that ended the line was not echoed.
        if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
            platform_console_put('\n');
        }
    }
    return stored == 0 && byte < 0 ? -1 : stored;
}
