// Standard output and the exit status on Linux straight through write(2),
// with neither stdio nor iconv, for a program built without the C++ library
// and linked statically (unseal): it must run on any Linux, where the
// machine's locale files and iconv modules may be missing. As on DOS, the
// console shows each byte at once and redirected output goes in blocks of
// 512 bytes. Under a UTF-8 locale the Shift_JIS output is converted through
// the committed code page 932 table, under a Shift_JIS locale it goes out as
// it is, under any other it becomes ASCII, with '?' for the characters it may
// lack; the same whether standard output is a terminal or not, so that a
// name reads the same on the screen and in a log.
#include "platform/process.h"

#include <errno.h>
#include <unistd.h>

#include "codec/cp932_utf8.h"
#include "platform/shared/locale_charset.h"

namespace {

enum class Shown { bytes, utf8, ascii };

struct PlainConsole {
    bool ready;
    bool at_terminal;
    Shown shown;
    bool has_lead; // a lead byte waits for its trail byte
    uint8_t lead;
    uint8_t buffer[512];
    size_t buffered;
};
PlainConsole console;

void set_up_once()
{
    if (console.ready) {
        return;
    }
    console.ready = true;
    console.at_terminal = isatty(STDOUT_FILENO) != 0;
    switch (host_console::console_charset()) {
    case host_console::ConsoleCharset::utf8:
        console.shown = Shown::utf8;
        break;
    case host_console::ConsoleCharset::shift_jis:
        console.shown = Shown::bytes;
        break;
    default:
        console.shown = Shown::ascii;
        break;
    }
}

void write_all(const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        ssize_t written = write(STDOUT_FILENO, bytes, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return; // standard output is gone: what it would have shown is lost
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
}

void write_out()
{
    write_all(console.buffer, console.buffered);
    console.buffered = 0;
}

void emit(const char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        console.buffer[console.buffered++] = static_cast<uint8_t>(bytes[i]);
        if (console.buffered == sizeof console.buffer) {
            write_out();
        }
    }
}

// One character of Shift_JIS output beyond ASCII (trail 0 for a single
// byte) as the terminal shows it: in UTF-8, or as '?' where it has no
// character or the terminal is ASCII.
void emit_character(uint8_t lead, uint8_t trail)
{
    uint32_t character = codec::cp932_character(lead, trail);
    char encoded[3] = {'?', 0, 0};
    size_t count = 1;
    if (character != 0 && console.shown == Shown::utf8) {
        count = codec::put_utf8(character, encoded);
    }
    emit(encoded, count);
}

void put_converted(uint8_t byte)
{
    if (console.has_lead) {
        console.has_lead = false;
        if (is_sjis_trail_byte(byte)) {
            emit_character(console.lead, byte);
            return;
        }
        emit("?", 1);
    }
    if (byte < 0x80) {
        char single = static_cast<char>(byte);
        emit(&single, 1);
        return;
    }
    if (is_sjis_lead_byte(byte)) {
        console.has_lead = true;
        console.lead = byte;
        return;
    }
    emit_character(byte, 0);
}

} // namespace

void platform_console_put(uint8_t byte)
{
    set_up_once();
    if (console.shown == Shown::bytes) {
        char single = static_cast<char>(byte);
        emit(&single, 1);
    } else {
        put_converted(byte);
    }
    if (console.at_terminal) {
        write_out();
    }
}

void platform_console_flush()
{
    set_up_once();
    write_out();
}

void platform_exit(int status)
{
    set_up_once();
    if (console.has_lead) {
        console.has_lead = false;
        emit("?", 1);
    }
    write_out();
    _exit(status);
}
