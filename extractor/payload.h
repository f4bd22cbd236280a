// The enciphered archive image that unseal carries, the keyword cipher that
// turns it back into the plain image block by block ahead of the cursor, into
// a small block of its own (the image stays as it lies, and may be read-only),
// and the cursor through which every reader takes the image's bytes.
#pragma once

#include <cstdint>

#include "extractor/state_storage.h"
#include "platform/far_table.h"

// The room a payload area has as built: what a stub holds of it, and all
// that an area filled in place (by a test, or a DOS unseal) is read of.
inline constexpr uint32_t payload_capacity = 65535;

// The largest image a target reads. The cursor is 32 bits wide. A DOS
// unseal's area spans as many segments as its image needs; its start-up
// checks that DOS gave the memory, and 512 KiB leave room for the program
// when 560 KiB are free (dos.ld checks it). The Linux one's area has a
// loadable segment of its own, which seal ends after the image, so it holds
// any image up to 2 GiB - 1 (payload_use).
inline constexpr uint32_t dos_largest_image = 512 * 1024;
#if defined(MOJI_DOS)
inline constexpr uint32_t largest_image = dos_largest_image;
#else
inline constexpr uint32_t largest_image = 0x7FFFFFFF;
#endif
inline constexpr int payload_signature_size = 16;

// The payload area as it lies in the program's writable data, the same on
// every target so that seal can find it in a built unseal and fill it in:
// a signature that occurs exactly once in the executable, the image's length
// as four little-endian bytes, then the room.
struct PayloadArea {
    uint8_t signature[payload_signature_size];
    uint8_t length[4];
    uint8_t image[payload_capacity];
};

// The signature's bytes. Only seal and the tests use this constant; unseal
// itself never refers to it, so that it stands in unseal's file just once,
// inside payload_area.
inline constexpr uint8_t payload_signature[payload_signature_size] = {
    0x7F, 'U', 'N', 'S', 'E', 'A', 'L', '-', 'P', 'A', 'Y', 'L', 'O', 'A', 'D', 0x01};

// Defined by the build's generated payload source (or by a test).
extern PayloadArea payload_area;

// The cursor's one state record: the image it reads and where it stands.
// Each reader of an image starts it with walk_begin (archive_walk.h).
struct PayloadCursor {
    // The image's bytes as they lie: the image field of payload_area, unless
    // payload_use chose others. Only decipher_payload writes to them.
    uint8_t* image;
    // The index of the next byte that read_payload_byte hands out. The walk
    // sets it to 0; only the reads below move it, never past the image. A
    // reader may set it back: the cipher then starts again from the image's
    // first byte.
    uint32_t position;
    // The end of what is deciphered so far, and so the cursor's bound: a
    // read that meets it takes the slow path, which deciphers the next
    // block, or at the image's end sets overrun. A plain image (in tests,
    // or after decipher_payload) is all deciphered: limit is its length.
    uint32_t limit;
    // Where the plain bytes from window_start up to limit lie: the block
    // the cipher last filled, or all of a plain image (from 0).
    const uint8_t* window;
    uint32_t window_start;
    // Set by read_payload_byte when a reader asked for a byte at or past the
    // image's end. Never cleared by the cursor itself.
    bool overrun;
    // The length payload_use gave, if it gave one.
    bool length_given;
    uint32_t given_length;
};

extern MOJI_STATE PayloadCursor payload_cursor;

// The image's length: the one payload_use gave, else as the area records it
// (four little-endian bytes), never more than the area's room, so that a
// damaged length cannot make the cipher or the cursor reach outside the
// area: payload_capacity as built, or on DOS largest_image, since the
// start-up refuses a length that the memory DOS gave does not hold.
uint32_t payload_length();

// The image that the cipher and the cursor work on from now on: length
// bytes at image, which stay where they are while it is read (seal's
// readers give a copy of their own; the Linux unseal its own area, as far
// as the loader mapped it). The cursor's window is the image itself, so
// that setting limit takes it as plain.
void payload_use(uint8_t* image, uint32_t length);

// Back to the image in payload_area, its length as the area records it.
// On a host, the window is the area's image as for payload_use.
void payload_use_area();

// Rotates value left by count bits, bit 7 coming back in as bit 0. A count of
// 0 or less leaves value as it is; counts of 8 and more wrap around.
uint8_t rotate_left8(uint8_t value, int16_t count);

// The cipher: a running sum of the keyword bytes, one byte added per image
// byte, chooses the rotation (high nibble) and the mask (low nibble) of each
// byte. The image is deciphered a block at a time, just before the cursor
// reaches it, into the block that the cursor then reads, so that a wrong
// keyword is told at the first header without the rest of the image being
// deciphered, and so that the image is only ever read: no page of a mapped
// file is copied (on DOS, no byte stored back to far memory). The cipher
// keeps the sum and the keyword's place between blocks. A block of 1 KiB
// costs a 386 about 4 ms and holds any first header; in DOSBox, smaller
// blocks slowed the extraction of stored members measurably.
inline constexpr uint16_t payload_block_size = 1024;

// Starts deciphering the image with the keyword of length bytes (1 to 78
// in use): nothing is deciphered yet and payload_cursor.limit is 0. A long
// keyword is read in place for every block, so keyword must stay until the
// image is read. An empty keyword deciphers nothing: the blocks are the
// image's bytes as they lie.
void begin_decipher(const char* keyword, uint16_t length);

// Deciphers the block at payload_cursor.limit (payload_block_size bytes,
// fewer at the image's end) into the cursor's window and moves the limit
// past it. False, with nothing done, when the image is deciphered to its
// end.
bool decipher_next_block();

#if !defined(MOJI_DOS)
// Deciphers the whole image at once and in place, as begin_decipher and
// then every block do, and takes it as plain: for seal's readers, which
// look at the image's bytes other than through the cursor too. (A DOS
// cursor reads near memory only, its block.)
void decipher_payload(const char* keyword, uint16_t length);

// Moves the cipher begun by begin_decipher on to the cursor's position when
// it stands at or past the limit, without deciphering the bytes between:
// the running sum before a byte is the keys' total for each whole round of
// them plus the keys of the round begun. For seal's check, which passes over
// members' data and deciphers each member on a thread of its own.
void decipher_from_cursor();
#endif

// The byte at payload_cursor.position as 0..255, after which the position
// moves on by one. At or past payload_length() nothing is read: the result
// is 0, the position stays where it is (it never wraps back to the image's
// start) and overrun is set, so that a damaged archive cannot make its
// readers run outside the image; the walk checks the flag and gives up.
int16_t read_payload_byte();

// What a reader may keep of the cursor in its locals while it reads, as
// the decoder's bit reader does: where its next byte lies in the window and
// where the window ends. While it reads so, payload_cursor.position stays
// behind; payload_window_give_back moves it up.
struct PayloadWindow {
    const uint8_t* next;
    const uint8_t* end;
};

// Sets *window to the window from the cursor's position on; both null
// where the position lies outside it (set back before it, or at or past the
// limit), so that the first read takes the slow path.
void take_payload_window(PayloadWindow* window);

// Sets payload_cursor.position past what the reader took of window.
void payload_window_give_back(const PayloadWindow* window);

// The slow path of read_payload_byte_within, at the window's end: it gives
// the position back, deciphers on up to it (from the image's start again,
// if the cursor was set back before the window) and reads the byte, then
// takes the new window; at the image's end it sets payload_cursor.overrun
// and gives 0.
int16_t read_payload_byte_at_limit(PayloadWindow* window);

// read_payload_byte for a reader that keeps a PayloadWindow: the hot path
// is one comparison, and only at the window's end does the slow path run,
// which moves the window on. Same bytes as read_payload_byte, once the
// reader gives its position back.
inline int16_t read_payload_byte_within(PayloadWindow* window)
{
    if (window->next == window->end) {
        return read_payload_byte_at_limit(window);
    }
    return *window->next++;
}

// The next count bytes into bytes, with the cursor moved past them, the
// same as count calls of read_payload_byte give: where the image ends
// first, the rest are zeros and payload_cursor.overrun is set.
void read_payload_bytes(uint8_t* bytes, uint16_t count);
