// The enciphered archive image that unseal carries, the keyword cipher that
// turns it back into the plain image in place, and the cursor through which
// every reader takes the image's bytes.
#pragma once

#include <cstdint>

#include "platform/far_table.h"

// The cursor is 16 bits wide, so an image holds at most 65,535 bytes.
inline constexpr uint32_t payload_capacity = 65535;
inline constexpr int payload_signature_size = 16;

// The payload area as it lies in the program's writable data, the same on
// every target so that seal can find it in a built unseal and fill it in:
// a signature that occurs exactly once in the executable, the image's length
// as four little-endian bytes, then room for the largest image.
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

// The image's bytes: the image field of payload_area, deciphered in place.
extern uint8_t* const Payload;

// The image's length as the area records it (four little-endian bytes),
// never more than payload_capacity, so that a damaged length cannot make the
// cipher or the cursor reach outside the area.
uint32_t payload_length();

// Rotates value left by count bits, bit 7 coming back in as bit 0. A count of
// 0 or less leaves value as it is; counts of 8 and more wrap around.
uint8_t rotate_left8(uint8_t value, int16_t count);

// Deciphers all payload_length() bytes of Payload in place with the keyword
// of length bytes (1 to 78 in use; a length of 0 does nothing, the caller
// refuses an empty keyword). A running sum of the keyword bytes, one byte
// added per image byte, chooses the rotation (high nibble) and the mask (low
// nibble) of each byte.
void decipher_payload(const char* keyword, uint16_t length);

// The cursor: the index of the next byte that read_payload_byte hands out.
// The walk sets it to 0; only read_payload_byte moves it, by one at a time.
extern uint16_t payload_position;

// Set by read_payload_byte when a reader asked for a byte at or past the
// image's end. Never cleared by the cursor itself.
extern bool payload_overrun;

// The byte at payload_position as 0..255, after which the position moves on
// by one. At or past payload_length() nothing is read: the result is 0, the
// position stays where it is (it never wraps back to the image's start) and
// payload_overrun is set, so that a damaged archive cannot make its readers
// run outside the image; the walk checks the flag and gives up.
int16_t read_payload_byte();

// read_payload_byte for a reader that has read payload_length() once, as
// image_length, and keeps it while it reads: the hot loops so save the
// length's far read on every byte. Same results as read_payload_byte.
inline int16_t read_payload_byte_within(uint32_t image_length)
{
    if (payload_position >= image_length) {
        payload_overrun = true;
        return 0;
    }
    uint8_t byte = far_table_read(Payload, payload_position);
    ++payload_position;
    return byte;
}

// The next count bytes into bytes, with the cursor moved past them, the
// same as count calls of read_payload_byte give: where the image ends
// first, the rest are zeros and payload_overrun is set.
void read_payload_bytes(uint8_t* bytes, uint16_t count);
