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

// The CRC is linear, so two bytes b0 b1 taken at once from crc c give
// pair[low(c) ^ b0] ^ single[high(c) ^ b1], where pair[x] is the CRC of one
// byte x and then of a zero byte. Every member byte passes through the CRC,
// so it takes table look-ups instead of eight shift steps a byte: on a 386
// that is most of the time a stored member costs. The tables are built at
// the first use rather than stored, since every DOS self-extractor would
// carry their 1 KiB.
struct Crc16Tables {
    uint16_t single[256];
    uint16_t pair[256];
    bool built;
};

Crc16Tables tables;

void build_tables()
{
    for (uint16_t index = 0; index < 256; ++index) {
        tables.single[index] = crc16_of_byte(index);
    }
    for (uint16_t index = 0; index < 256; ++index) {
        uint16_t once = tables.single[index];
        tables.pair[index] = static_cast<uint16_t>((once >> 8) ^ tables.single[once & 0xFFU]);
    }
    tables.built = true;
}

const Crc16Tables& crc16_tables()
{
    if (!tables.built) {
        build_tables();
    }
    return tables;
}

} // namespace

uint16_t crc16_update(uint16_t crc, uint8_t byte)
{
    return static_cast<uint16_t>((crc >> 8) ^ crc16_tables().single[(crc ^ byte) & 0xFFU]);
}

uint16_t crc16_update_bytes(uint16_t crc, const uint8_t* bytes, uint16_t count)
{
    const Crc16Tables& table = crc16_tables();
    const uint8_t* end = bytes + count;
    if ((count & 1U) != 0) {
        crc = static_cast<uint16_t>((crc >> 8) ^ table.single[(crc ^ *bytes++) & 0xFFU]);
    }
    for (; bytes != end; bytes += 2) {
        unsigned both = (bytes[0] | static_cast<unsigned>(bytes[1]) << 8) ^ crc;
        crc = static_cast<uint16_t>(table.pair[both & 0xFFU] ^ table.single[both >> 8]);
    }
    return crc;
}
