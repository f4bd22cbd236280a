// What the text viewer needs of the machine: keyboard, video mode, the VGA
// map mask and display memory, the serial-port record of the BIOS, the DBCS
// test and a text stream. On a PC these are BIOS, DOS and VGA services; on
// another host a layer of ours gives the same results.
#pragma once

#include <cstdint>

// --- Machine ---------------------------------------------------------------

// The I/O base of the first serial port as the BIOS recorded it, 0 if none.
uint16_t read_serial_port_base();

// True when the system's double-byte lead-byte table lists at least one range.
bool is_dbcs_console();

// --- Keyboard --------------------------------------------------------------

// True when a key code waits to be read; does not take it.
bool key_available();

// Waits for a key code and takes it, without echo. An extended key gives two
// codes: 0, then its scan code. Ctrl-C comes back as 3.
uint8_t read_key();

// --- Video -----------------------------------------------------------------

// The current video mode number, bit 7 cleared.
uint8_t get_video_mode();

// Sets the mode given in the low byte; with bit 7 clear the display is cleared.
void set_video_mode(uint16_t mode);

// Sets the VGA sequencer's Map Mask: later display-memory writes reach the
// planes whose bits are set (low byte written, bits 0..3 count).
void set_text_colour(uint16_t plane_mask);

// Display memory lies at display_segment; an address in it is an offset
// there, which display_read and display_write take.
inline constexpr uint16_t display_segment = 0xA000;

struct DisplayAddress {
    uint16_t offset;
};

// Display memory of mode 0x12 at segment 0xA000. A read gives the byte of
// plane 0 at the offset; a write stores the byte into every plane that the
// Map Mask enables. Offsets at or past the end of a plane are ignored (a read
// gives 0), so no access can leave display memory.
//
// Two runs of accesses, each the same as the single accesses written out
// here (on DOS they are string and read-modify-write instructions):
// display_fill writes value into count bytes from offset on;
// display_or_columns sets pixels by read, OR, write in count byte columns of
// eight scan lines from offset on, taking the bits for scan line j of column
// i (the byte at offset + i + 80 j) from bits[8 i + j], and leaves alone a
// byte whose bits are all 0.
#include "platform/display_memory.h"

// --- Text file -------------------------------------------------------------

// A file opened for reading as a text stream: carriage returns are dropped,
// the first 0x1A ends the text, a read error ends it too.
struct TextFile;

// Opens the named file; nullptr when it cannot be opened.
TextFile* text_file_open(const char* name);

// The next byte, 0..255, or -1 at the end of the text (and on every read after).
int16_t text_file_read(TextFile* file);

// Pushes back the byte just read; the next read delivers it again.
void text_file_unread(TextFile* file, uint8_t byte);

// Closes the file: 0 on success, -1 when the close fails.
int16_t text_file_close(TextFile* file);
