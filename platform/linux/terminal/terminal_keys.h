// What the terminal sends, decoded without a terminal: keys as PC codes,
// pushed to the key queue, and the replies to our own queries kept apart.
// The state lives in one global record.
#pragma once

#include <cstdint>

namespace host_viewer {

// What the terminal said about itself, from the replies to our queries.
struct TerminalReplies {
    int device_attributes = 0;   // primary device attributes replies so far
    bool sixel = false;          // ... and they list 4 (sixel graphics)
    bool kitty_graphics = false; // a kitty graphics reply came before them
    int text_area_width = 0;     // CSI 14 t: the text area in pixels
    int text_area_height = 0;
    int cell_width = 0; // CSI 16 t: one character cell in pixels
    int cell_height = 0;
    int graphics_max_width = 0; // the largest sixel image, where the terminal tells
    int graphics_max_height = 0;
};

const TerminalReplies& terminal_replies();
void terminal_replies_forget();

// Turns terminal bytes into key codes, pushed to the key queue, and replies,
// kept in terminal_replies(); replies never become keys, however late they
// come.
void terminal_decoder_feed(uint8_t byte);
// No byte followed in time: a lone Escape is the Escape key, a cut sequence
// is dropped.
void terminal_decoder_timeout();
bool terminal_decoder_pending();

// True while the bytes being decoded are, or may be, a reply: their rest
// may come later than a key's.
bool terminal_decoding_a_reply();

// Queries were sent (true) and their last reply has not come; false once
// they are given up. The primary device attributes, which answer last, end
// the wait themselves.
void terminal_expect_replies(bool expected);
bool terminal_replies_outstanding();

} // namespace host_viewer
