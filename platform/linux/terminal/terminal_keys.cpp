// The terminal's bytes as PC key codes and as replies to our queries.
#include "platform/linux/terminal/terminal_keys.h"

#include <cstring>

#include "platform/emulated/key_queue.h"

namespace host_viewer {

namespace {

// PC scan codes of the extended keys.
enum ScanCode : uint8_t {
    scan_shift_tab = 0x0F,
    scan_f1 = 0x3B,
    scan_home = 0x47,
    scan_up = 0x48,
    scan_page_up = 0x49,
    scan_left = 0x4B,
    scan_right = 0x4D,
    scan_end = 0x4F,
    scan_down = 0x50,
    scan_page_down = 0x51,
    scan_insert = 0x52,
    scan_delete = 0x53,
    scan_f11 = 0x85,
    scan_f12 = 0x86,
};

enum class DecodeState { plain, escape, csi, csi_linux_function, ss3, string, string_escape };

constexpr int max_parameters = 8;
constexpr int parameter_limit = 99999;
constexpr int string_keep = 64;

struct TerminalDecoder {
    DecodeState state = DecodeState::plain;
    uint8_t prefix = 0; // '?', '>', '=' or '<' right after CSI: a reply, never a key
    int parameters[max_parameters] = {};
    int parameter_count = 0; // parameters begun so far
    uint8_t string_kind = 0; // '_' (APC), 'P' (DCS) or ']' (OSC)
    char string[string_keep] = {};
    int string_length = 0;
    // Queries were sent and the device attributes that answer last have not
    // come yet: replies may still be on their way.
    bool reply_outstanding = false;
};
TerminalDecoder decoder;
TerminalReplies replies;

// --- Keys ------------------------------------------------------------------

// ESC [ n ~ (VT220 style editing and function keys).
uint8_t scan_code_of_tilde(int parameter)
{
    switch (parameter) {
    case 1:
    case 7:
        return scan_home;
    case 2:
        return scan_insert;
    case 3:
        return scan_delete;
    case 4:
    case 8:
        return scan_end;
    case 5:
        return scan_page_up;
    case 6:
        return scan_page_down;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return static_cast<uint8_t>(scan_f1 + (parameter - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return static_cast<uint8_t>(scan_f1 + 5 + (parameter - 17));
    case 23:
        return scan_f11;
    case 24:
        return scan_f12;
    default:
        return 0;
    }
}

// The final byte of ESC [ ... or ESC O ...: cursor keys, Home/End, F1-F4.
uint8_t scan_code_of_final(uint8_t final_byte)
{
    switch (final_byte) {
    case 'A':
        return scan_up;
    case 'B':
        return scan_down;
    case 'C':
        return scan_right;
    case 'D':
        return scan_left;
    case 'H':
        return scan_home;
    case 'F':
        return scan_end;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return static_cast<uint8_t>(scan_f1 + (final_byte - 'P'));
    case 'Z':
        return scan_shift_tab;
    default:
        return 0;
    }
}

void push_scan_code(uint8_t scan_code)
{
    if (scan_code != 0) {
        key_queue_push_extended(scan_code);
    }
}

void feed_plain(uint8_t byte)
{
    if (byte == 0x1B) {
        decoder.state = DecodeState::escape;
    } else if (byte == 0x7F) {
        key_queue_push(8); // the Backspace key of a terminal sends DEL
    } else {
        key_queue_push(byte, byte == 3);
    }
}

// --- Replies ---------------------------------------------------------------

int parameter(int index)
{
    return index < decoder.parameter_count ? decoder.parameters[index] : 0;
}

// CSI ? class ; attributes... c: the primary device attributes.
void take_device_attributes()
{
    ++replies.device_attributes;
    decoder.reply_outstanding = false; // every query before it is answered
    for (int i = 1; i < decoder.parameter_count; ++i) {
        if (decoder.parameters[i] == 4) {
            replies.sixel = true;
        }
    }
}

// CSI ? 2 ; 0 ; width ; height S: the largest sixel image (xterm).
void take_graphics_attributes()
{
    if (parameter(0) == 2 && parameter(1) == 0 && decoder.parameter_count >= 4) {
        replies.graphics_max_width = parameter(2);
        replies.graphics_max_height = parameter(3);
    }
}

// CSI 4 ; height ; width t and CSI 6 ; height ; width t: sizes in pixels.
void take_window_report()
{
    if (parameter(0) == 4) {
        replies.text_area_height = parameter(1);
        replies.text_area_width = parameter(2);
    } else if (parameter(0) == 6) {
        replies.cell_height = parameter(1);
        replies.cell_width = parameter(2);
    }
}

// ESC _ G keys ; message ESC \: a kitty graphics reply; only an OK counts.
void take_string()
{
    if (decoder.string_kind != '_' || decoder.string_length == 0 || decoder.string[0] != 'G') {
        return; // other strings (DCS, OSC) are no keys and no reply of ours
    }
    const char* message = static_cast<const char*>(
        std::memchr(decoder.string, ';', static_cast<size_t>(decoder.string_length)));
    if (message != nullptr && message + 3 <= decoder.string + decoder.string_length &&
        std::memcmp(message + 1, "OK", 2) == 0 && replies.device_attributes == 0) {
        replies.kitty_graphics = true;
    }
}

void finish_csi(uint8_t final_byte)
{
    decoder.state = DecodeState::plain;
    if (decoder.prefix == '?') {
        if (final_byte == 'c') {
            take_device_attributes();
        } else if (final_byte == 'S') {
            take_graphics_attributes();
        }
        return;
    }
    if (decoder.prefix != 0) {
        return;
    }
    if (final_byte == 't') {
        take_window_report();
        return;
    }
    push_scan_code(final_byte == '~' ? scan_code_of_tilde(parameter(0)) : scan_code_of_final(final_byte));
}

void feed_csi(uint8_t byte)
{
    if (byte >= '0' && byte <= '9') {
        if (decoder.parameter_count == 0) {
            decoder.parameter_count = 1;
        }
        int& value = decoder.parameters[decoder.parameter_count - 1];
        if (value <= parameter_limit) {
            value = value * 10 + (byte - '0');
        }
        return;
    }
    if (byte == ';') {
        if (decoder.parameter_count == 0) {
            decoder.parameter_count = 1;
        }
        if (decoder.parameter_count < max_parameters) {
            decoder.parameters[decoder.parameter_count++] = 0;
        }
        return;
    }
    if ((byte == '?' || byte == '>' || byte == '=' || byte == '<') && decoder.parameter_count == 0) {
        decoder.prefix = byte;
        return;
    }
    if (byte == '[' && decoder.parameter_count == 0 && decoder.prefix == 0) {
        decoder.state = DecodeState::csi_linux_function;
        return;
    }
    if (byte < 0x40 || byte > 0x7E) {
        return; // intermediate bytes
    }
    finish_csi(byte);
}

void begin_csi()
{
    decoder.state = DecodeState::csi;
    decoder.prefix = 0;
    decoder.parameter_count = 0;
    for (int& value : decoder.parameters) {
        value = 0;
    }
}

void begin_string(uint8_t kind)
{
    decoder.state = DecodeState::string;
    decoder.string_kind = kind;
    decoder.string_length = 0;
}

void feed_string(uint8_t byte)
{
    if (byte == 0x1B) {
        decoder.state = DecodeState::string_escape;
    } else if (byte == 0x07) { // BEL ends an OSC string, and some terminals end others so
        decoder.state = DecodeState::plain;
        take_string();
    } else if (byte == 0x18 || byte == 0x1A) { // CAN, SUB: the string is cancelled
        decoder.state = DecodeState::plain;
    } else if (decoder.string_length < string_keep) {
        decoder.string[decoder.string_length++] = static_cast<char>(byte);
    }
}

void feed_escape(uint8_t byte)
{
    if (byte == '[') {
        begin_csi();
    } else if (byte == 'O') {
        decoder.state = DecodeState::ss3;
    } else if (byte == '_' || byte == 'P' || byte == ']') {
        begin_string(byte);
    } else {
        // Escape, then an ordinary key (Alt+key on most terminals).
        decoder.state = DecodeState::plain;
        key_queue_push(27);
        feed_plain(byte);
    }
}
} // namespace

const TerminalReplies& terminal_replies()
{
    return replies;
}

void terminal_replies_forget()
{
    replies = TerminalReplies{};
}

void terminal_decoder_feed(uint8_t byte)
{
    switch (decoder.state) {
    case DecodeState::plain:
        feed_plain(byte);
        return;
    case DecodeState::escape:
        feed_escape(byte);
        return;
    case DecodeState::csi:
        feed_csi(byte);
        return;
    case DecodeState::csi_linux_function: // ESC [ [ A..E: F1-F5 of the Linux console
        decoder.state = DecodeState::plain;
        if (byte >= 'A' && byte <= 'E') {
            push_scan_code(static_cast<uint8_t>(scan_f1 + (byte - 'A')));
        }
        return;
    case DecodeState::ss3:
        decoder.state = DecodeState::plain;
        if (byte == 'M') {
            key_queue_push(13); // keypad Enter in application mode
        } else {
            push_scan_code(scan_code_of_final(byte));
        }
        return;
    case DecodeState::string:
        feed_string(byte);
        return;
    case DecodeState::string_escape:
        if (byte == '\\') {
            decoder.state = DecodeState::plain;
            take_string();
            return;
        }
        // An escape inside the string ends it and begins a sequence of its own.
        decoder.state = DecodeState::escape;
        feed_escape(byte);
        return;
    }
}

void terminal_decoder_timeout()
{
    if (decoder.state == DecodeState::escape) {
        key_queue_push(27);
    } else if (decoder.state == DecodeState::string && decoder.string_length == 0) {
        // Nothing came after ESC _, ESC P or ESC ]: that was Alt and a key.
        key_queue_push(27);
        key_queue_push(decoder.string_kind);
    }
    decoder.state = DecodeState::plain; // a cut sequence is dropped
}

bool terminal_decoder_pending()
{
    return decoder.state != DecodeState::plain;
}

bool terminal_decoding_a_reply()
{
    return decoder.state == DecodeState::string_escape ||
           (decoder.state == DecodeState::string && decoder.string_length > 0) ||
           (decoder.state == DecodeState::csi && (decoder.prefix != 0 || decoder.reply_outstanding));
}

void terminal_expect_replies(bool expected)
{
    decoder.reply_outstanding = expected;
}

bool terminal_replies_outstanding()
{
    return decoder.reply_outstanding;
}

} // namespace host_viewer
