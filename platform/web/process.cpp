// Standard output and the exit status in the page: the bytes the programs
// write (Shift_JIS) go to the console element in Unicode, through the code
// page 932 table; a byte or pair without a character shows as '?'.
#include "platform/process.h"

#include <emscripten.h>

#include "codec/cp932_utf8.h"
#include "platform/web/page_bridge.h"

namespace {

struct PageConsole {
    bool has_lead; // a lead byte waits for its trail byte
    uint8_t lead;
    char text[1024]; // UTF-8 not yet handed to the page
    size_t length;
};
PageConsole console;

void append_character(uint32_t character)
{
    if (console.length + 4 > sizeof console.text) {
        platform_console_flush();
    }
    console.length += codec::put_utf8(character == 0 ? '?' : character, console.text + console.length);
}

} // namespace

void platform_console_put(uint8_t byte)
{
    if (console.has_lead) {
        console.has_lead = false;
        append_character(is_sjis_trail_byte(byte) ? codec::cp932_character(console.lead, byte) : 0);
        if (is_sjis_trail_byte(byte)) {
            return;
        }
    }
    if (is_sjis_lead_byte(byte)) {
        console.has_lead = true;
        console.lead = byte;
        return;
    }
    append_character(byte == 0 ? '?' : codec::cp932_character(byte, 0));
    if (byte == '\n') {
        platform_console_flush();
    }
}

void platform_console_flush()
{
    if (console.length == 0) {
        return;
    }
    console.text[console.length] = '\0';
    web_page::console_append(console.text);
    console.length = 0;
}

void platform_exit(int status)
{
    if (console.has_lead) {
        console.has_lead = false;
        append_character(0);
    }
    platform_console_flush();
    web_page::program_exit(status);
    // The page stays: the program's stack is dropped, the runtime kept.
    emscripten_exit_with_live_runtime();
    __builtin_unreachable();
}
