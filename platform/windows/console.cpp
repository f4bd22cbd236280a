// Standard output and the exit status on Windows, straight through
// WriteFile. As on DOS, the console shows each byte at once and redirected
// output goes in blocks of 512 bytes. The program's Shift_JIS output goes to
// a code page 932 console as it is; to a UTF-8 one converted by the
// committed code page 932 table; to any other as ASCII, with '?' for the
// characters it may lack. The same whether the output is the console or a
// pipe, so that a name reads the same on the screen and in a log.
#include "platform/process.h"

#include <windows.h>

#include "codec/cp932_utf8.h"
#include "codec/shift_jis.h"
#include "platform/windows/console_charset.h"

namespace windows_console {

Shown shown_charset()
{
    UINT code_page = GetConsoleOutputCP();
    if (code_page == 0) {
        code_page = GetACP();
    }
    CPINFO info;
    if (code_page == 932 && GetCPInfo(code_page, &info) && info.MaxCharSize == 2) {
        return Shown::shift_jis;
    }
    return code_page == CP_UTF8 ? Shown::utf8 : Shown::ascii;
}

} // namespace windows_console

namespace {

using windows_console::Shown;

struct ConsoleOutput {
    bool ready;
    bool at_console;
    HANDLE handle;
    Shown shown;
    bool has_lead; // a lead byte waits for its trail byte to be converted
    uint8_t lead;
    bool pair_open; // a lead byte went into the buffer as it is; its trail byte is next
    uint8_t buffer[512];
    DWORD buffered;
};
ConsoleOutput output;

void set_up_once()
{
    if (output.ready) {
        return;
    }
    output.ready = true;
    output.handle = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    output.at_console = GetConsoleMode(output.handle, &mode) != 0;
    output.shown = windows_console::shown_charset();
}

void write_out()
{
    const uint8_t* bytes = output.buffer;
    DWORD left = output.buffered;
    output.buffered = 0;
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(output.handle, bytes, left, &written, nullptr) || written == 0) {
            return; // the output is gone: what it would have shown is lost
        }
        bytes += written;
        left -= written;
    }
}

void emit(const char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        output.buffer[output.buffered++] = static_cast<uint8_t>(bytes[i]);
        if (output.buffered == sizeof output.buffer) {
            write_out();
        }
    }
}

// One character beyond ASCII (trail 0 for a single byte) in UTF-8, or as
// '?' where it has none or the console is ASCII.
void emit_character(uint8_t lead, uint8_t trail)
{
    uint32_t character = codec::cp932_character(lead, trail);
    char encoded[3] = {'?', 0, 0};
    size_t count = 1;
    if (character != 0 && output.shown == Shown::utf8) {
        count = codec::put_utf8(character, encoded);
    }
    emit(encoded, count);
}

void put_converted(uint8_t byte)
{
    if (output.has_lead) {
        output.has_lead = false;
        if (is_sjis_trail_byte(byte)) {
            emit_character(output.lead, byte);
            return;
        }
        emit("?", 1);
    }
    if (byte == '\n') {
        emit("\r\n", 2);
    } else if (byte < 0x80) {
        char single = static_cast<char>(byte);
        emit(&single, 1);
    } else if (is_sjis_lead_byte(byte)) {
        output.has_lead = true;
        output.lead = byte;
    } else {
        emit_character(byte, 0);
    }
}

} // namespace

void platform_console_put(uint8_t byte)
{
    set_up_once();
    if (output.shown != Shown::shift_jis) {
        put_converted(byte);
    } else if (byte == '\n') {
        emit("\r\n", 2);
        output.pair_open = false;
    } else {
        char single = static_cast<char>(byte);
        emit(&single, 1);
        output.pair_open = !output.pair_open && is_sjis_lead_byte(byte);
    }
    // A console takes each write's bytes as whole characters: the two bytes
    // of one go out together.
    if (output.at_console && !output.has_lead && !output.pair_open) {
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
    if (output.has_lead) {
        output.has_lead = false;
        emit("?", 1);
    }
    write_out();
    ExitProcess(static_cast<UINT>(status));
}
