// The enciphered archive image that unseal carries, the keyword cipher that
// turns it back into the plain image in place, and the cursor through which
// every reader takes the image's bytes.
#pragma once

#include <cstdint>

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
