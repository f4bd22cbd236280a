#include "extractor/crc16.h"

#include "extractor/state_storage.h"

namespace {

// The reflected polynomial 0xA001, one step per bit, for building the table.
constexpr uint16_t crc16_of_byte(uint16_t crc)
{
    for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 1U) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001U) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

// The bytes one step of the CRC takes. A 386 looks up one byte after the
// other however they are grouped, so DOS takes two, for the smallest code;
// a later processor overlaps the look-ups of a step, and eight take about
// a third of the time that two do.
#if defined(MOJI_DOS)
constexpr unsigned step_bytes = 2;
#else
constexpr unsigned step_bytes = 8;
#endif

// The CRC is linear, so the bytes b0 .. b(n-1) of a step, taken at once from
// crc c, give after[n-1][low(c) ^ b0] ^ after[n-2][high(c) ^ b1] ^
// after[n-3][b2] ^ ... ^ after[0][b(n-1)], where after[k][x] is the CRC of
// one byte x and then of k zero bytes. Every member byte passes through the
// CRC, so it takes table look-ups instead of eight shift steps a byte: on a
// 386 that is most of the time a stored member costs. The tables are built
// at the first use rather than stored, since every DOS self-extractor would
// carry them.
struct Crc16Tables {
    uint16_t after[step_bytes][256];
    bool built;
};

MOJI_STATE Crc16Tables tables;

void build_tables()
{
    for (uint16_t index = 0; index < 256; ++index) {
        tables.after[0][index] = crc16_of_byte(index);
    }
    for (unsigned zeros = 1; zeros < step_bytes; ++zeros) {
        for (uint16_t index = 0; index < 256; ++index) {
            uint16_t before = tables.after[zeros - 1][index];
            tables.after[zeros][index] = static_cast<uint16_t>((before >> 8) ^ tables.after[0][before & 0xFFU]);
        }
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
    return static_cast<uint16_t>((crc >> 8) ^ crc16_tables().after[0][(crc ^ byte) & 0xFFU]);
}

uint16_t crc16_update_bytes(uint16_t crc, const uint8_t* bytes, uint16_t count)
{
    const Crc16Tables& table = crc16_tables();
    const uint8_t* end = bytes + count;
    // The bytes short of a whole step first, one at a time.
    for (uint16_t single = count % step_bytes; single > 0; --single) {
        crc = static_cast<uint16_t>((crc >> 8) ^ table.after[0][(crc ^ *bytes++) & 0xFFU]);
    }
    for (; bytes != end; bytes += step_bytes) {
        unsigned both = (bytes[0] | static_cast<unsigned>(bytes[1]) << 8) ^ crc;
        unsigned next = table.after[step_bytes - 1][both & 0xFFU] ^ table.after[step_bytes - 2][both >> 8];
        for (unsigned at = 2; at < step_bytes; ++at) {
            next ^= table.after[step_bytes - 1 - at][bytes[at]];
        }
        crc = static_cast<uint16_t>(next);
    }
    return crc;
}
