#include "extractor/crc16.h"

namespace {

// The reflected polynomial 0xA001, one step per bit, for building the table.
constexpr uint16_t crc16_of_byte(uint16_t crc)
{
    for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 1U) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001U) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

struct Crc16Table {
    uint16_t entry[256];
};

constexpr Crc16Table make_crc16_table()
{
    Crc16Table table = {};
    for (uint16_t index = 0; index < 256; ++index) {
        table.entry[index] = crc16_of_byte(index);
    }
    return table;
}

// Every member byte passes through the CRC, so it takes one table look-up
// instead of eight shift steps: on a 386 that is most of the time a stored
// member costs.
constexpr Crc16Table crc16_table = make_crc16_table();

} // namespace

uint16_t crc16_update(uint16_t crc, uint8_t byte)
{
    return static_cast<uint16_t>((crc >> 8) ^ crc16_table.entry[(crc ^ byte) & 0xFFU]);
}

uint16_t crc16_update_bytes(uint16_t crc, const uint8_t* bytes, uint16_t count)
{
    // Two bytes a round, which halves the loop's own instructions.
    const uint8_t* end = bytes + count;
    if ((count & 1U) != 0) {
        crc = crc16_update(crc, *bytes++);
    }
    for (; bytes != end; bytes += 2) {
        crc = crc16_update(crc16_update(crc, bytes[0]), bytes[1]);
    }
    return crc;
}
