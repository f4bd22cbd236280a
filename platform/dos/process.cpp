// Standard output and the exit status on DOS. Standard output is a text
// stream over handle 1: a line feed goes out as carriage return and line
// feed. At the console every byte is written at once; redirected, the bytes
// are gathered in blocks of 512 and written a block at a time.
#include "platform/process.h"

#include "platform/dos/dos_calls.h"

namespace {

constexpr uint16_t block_size = 512;

struct ConsoleState {
    bool ready;
    bool unbuffered; // standard output is the console
    uint16_t buffered;
    uint8_t buffer[block_size];
};
ConsoleState console;

void set_up_once()
{
    if (!console.ready) {
        console.ready = true;
        console.unbuffered = dos::is_console_output(dos::standard_output);
    }
}

void put_raw(uint8_t byte)
{
    if (console.unbuffered) {
        dos::write(dos::standard_output, &byte, 1);
        return;
    }
    console.buffer[console.buffered++] = byte;
    if (console.buffered == block_size) {
        platform_console_flush();
    }
}

} // namespace

void platform_console_put(uint8_t byte)
{
    set_up_once();
    if (byte == '\n') {
        put_raw('\r');
    }
    put_raw(byte);
}

void platform_console_flush()
{
    set_up_once();
    if (console.buffered != 0) {
        dos::write(dos::standard_output, console.buffer, console.buffered);
        console.buffered = 0;
    }
}

void platform_exit(int status)
{
    platform_console_flush();
    dos::terminate(static_cast<uint8_t>(status));
}
