// The few tables too big for a small target's near data: the payload area of
// unseal and the full-width font of mojiview. On DOS they lie in paragraph-
// aligned segments of their own, past the 64 KiB that code, data and stack
// share, and are reached through a segment register; the programs' code
// reads and writes them only through these calls, at an index from the
// table's start. On other targets they are plain arrays.
#pragma once

#include <cstdint>

#if defined(MOJI_DOS)

// The paragraph that far table addresses count from, set by the start-up
// code (the load segment, less 0x10000 so that the 1 MiB mark that the
// linker adds to every far address cancels out in 16-bit arithmetic).
extern "C" uint16_t far_table_base;

// The segment and offset of table[index]: the table's address is a linear
// address from the start of the load image.
struct FarPlace {
    uint16_t segment;
    uint32_t offset;
};

inline FarPlace far_place(const uint8_t* table, uint32_t index)
{
    uint32_t linear = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(table)) + index;
    return {static_cast<uint16_t>(far_table_base + (linear >> 4)), linear & 15};
}

inline uint8_t far_table_read(const uint8_t* table, uint32_t index)
{
    FarPlace place = far_place(table, index);
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(place.segment), "r"(place.offset));
    return value;
}

// Four bytes at table[index], little-endian, in one access.
inline uint32_t far_table_read32(const uint8_t* table, uint32_t index)
{
    FarPlace place = far_place(table, index);
    uint32_t value;
    asm volatile("movw %w1, %%fs\n\tmovl %%fs:(%2), %0" : "=r"(value) : "r"(place.segment), "r"(place.offset));
    return value;
}

// count bytes from table[index] to near memory (count at most 0xFFF0, so
// that the bytes lie within the segment of table[index]).
inline void far_table_copy(uint8_t* destination, const uint8_t* table, uint32_t index, uint16_t count)
{
    FarPlace place = far_place(table, index);
    uint32_t length = count;
    asm volatile("movw %w3, %%fs\n\trep movsb %%fs:(%%esi), %%es:(%%edi)"
                 : "+D"(destination), "+S"(place.offset), "+c"(length)
                 : "r"(place.segment)
                 : "memory");
}

// count bytes from near memory to table[index] (count at most 0xFFF0).
inline void far_table_store(uint8_t* table, uint32_t index, const uint8_t* source, uint16_t count)
{
    FarPlace place = far_place(table, index);
    uint32_t length = count;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsb %%ds:(%%esi), %%es:(%%edi)\n\tpopw %%es"
                 : "+D"(place.offset), "+S"(source), "+c"(length)
                 : "r"(place.segment)
                 : "memory");
}

#else

inline uint8_t far_table_read(const uint8_t* table, uint32_t index)
{
    return table[index];
}

// Four bytes at table[index], little-endian.
inline uint32_t far_table_read32(const uint8_t* table, uint32_t index)
{
    return static_cast<uint32_t>(table[index]) | static_cast<uint32_t>(table[index + 1]) << 8 |
           static_cast<uint32_t>(table[index + 2]) << 16 | static_cast<uint32_t>(table[index + 3]) << 24;
}

inline void far_table_copy(uint8_t* destination, const uint8_t* table, uint32_t index, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i) {
        destination[i] = table[index + i];
    }
}

inline void far_table_store(uint8_t* table, uint32_t index, const uint8_t* source, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i) {
        table[index + i] = source[i];
    }
}

#endif
