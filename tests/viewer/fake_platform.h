// A stand-in for the viewer's machine in tests: scripted keys, a video mode
// that starts at 3, serial base and DBCS answers set by the test, and display
// memory on an emulated VGA. The text stream is the host's real one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/emulated/text_charset.h"
#include "platform/emulated/vga_memory.h"

namespace fake {

// A poll of key_available that finds no key, as an entry of the key script.
inline constexpr int no_key_yet = -1;

// What the machine looked like when the viewer took a key.
struct KeyRead {
    VgaMemory screen;
    int16_t row;         // the viewer's next text row
    std::string console; // standard output so far
    uint8_t video_mode;
};

struct Machine {
    VgaMemory vga;
    std::deque<int> keys;          // codes 0..255, or no_key_yet
    bool keys_may_run_out = false; // otherwise running out fails the test
    int keys_run_out = 0;          // reads after the script ended (answered as Escape)
    long polls = 0;
    std::vector<KeyRead> key_reads;
    std::function<void()> before_key_read; // runs at each read_key, if set

    uint8_t video_mode = 3;
    bool refuse_vga_mode = false;
    std::vector<uint16_t> modes_set;
    std::vector<uint16_t> masks_set;

    uint16_t serial_base = 0x3F8;
    bool dbcs = false;

    long writes_below_text_area = 0; // at offsets of scan line 408 and on

    // What the text stream told of the file it opened (text_file.h).
    int open_error = 0;
    TextCharset converted_from = TextCharset::shift_jis;
};

Machine& machine();

// A fresh machine: mode 3, no keys, serial port at 0x3F8, no DBCS.
void reset();

} // namespace fake
