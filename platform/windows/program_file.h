// The Windows unseal's image: an overlay, the bytes after the end of the PE
// file's last section. seal appends the image to the stub and writes its
// length into the payload record of the stub's data (no section grows), so
// the program reads it from its own file.
#pragma once

#include <cstdint>

// The payload record: the payload area's signature and the image's length
// (four little-endian bytes), where seal finds them in the stub.
struct PayloadRecord {
    uint8_t signature[16];
    uint8_t length[4];
};
extern PayloadRecord payload_record;

enum class OwnImage : uint8_t { taken, cut_short, unreadable };

// Maps the program's file (GetModuleFileNameW) read-only, the image being
// only read as it is deciphered, and points the cursor at the recorded
// length of bytes after the program, with the record's signature and length
// in payload_area for the entry's checks. cut_short when the file ends
// before them (an interrupted download); unreadable when the file cannot
// be read, in which case the cursor has an empty image.
OwnImage take_own_image();
