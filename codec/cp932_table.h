// Code page 932 (Shift_JIS with its Microsoft and IBM rows) to Unicode, as
// committed tables made by tools/cp932gen from iconv. Plain C data, so that
// a program built without the C library's iconv modules can use it.
#pragma once

#include <stdint.h>

// Lead bytes 0x81-0x9F and 0xE0-0xFC, in that order; trail bytes 0x40-0x7E
// and 0x80-0xFC, in that order.
#define cp932_lead_count 60
#define cp932_trail_count 188

// One lead byte's characters. Trail indexes first .. first + count - 1 are
// stored; a trail index outside them has no character. With linear_base set,
// trail index i is linear_base + i; otherwise it is cp932_characters[offset +
// i - first], where 0 means no character.
struct Cp932Row {
    uint8_t first;
    uint8_t count;
    uint16_t linear_base;
    uint16_t offset;
};

// Bytes 0x80-0xFF on their own (0 for the lead bytes and for bytes with no
// character).
extern const uint16_t cp932_single_bytes[128];
extern const Cp932Row cp932_rows[cp932_lead_count];
extern const uint16_t cp932_characters[];
