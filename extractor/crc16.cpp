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

// The CRC is linear, so two bytes b0 b1 taken at once from crc c give
// pair_table[low(c) ^ b0] ^ crc16_table[high(c) ^ b1], where pair_table[x]
// is the CRC of one byte x and then of a zero byte.
constexpr Crc16Table make_pair_table()
{
    Crc16Table table = {};
    for (uint16_t index = 0; index < 256; ++index) {
        uint16_t once = crc16_table.entry[index];
        table.entry[index] = static_cast<uint16_t>((once >> 8) ^ crc16_table.entry[once & 0xFFU]);
    }
    return table;
}

constexpr Crc16Table pair_table = make_pair_table();

} // namespace

uint16_t crc16_update(uint16_t crc, uint8_t byte)
{
    return static_cast<uint16_t>((crc >> 8) ^ crc16_table.entry[(crc ^ byte) & 0xFFU]);
}

uint16_t crc16_update_bytes(uint16_t crc, const uint8_t* bytes, uint16_t count)
{
    const uint8_t* end = bytes + count;
    if ((count & 1U) != 0) {
        crc = crc16_update(crc, *bytes++);
    }
    for (; bytes != end; bytes += 2) {
        unsigned both = (bytes[0] | static_cast<unsigned>(bytes[1]) << 8) ^ crc;
        crc = static_cast<uint16_t>(pair_table.entry[both & 0xFFU] ^ crc16_table.entry[both >> 8]);
    }
    return crc;
}
