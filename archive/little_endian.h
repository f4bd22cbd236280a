// Numbers stored little-endian in bytes, as in ELF files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Bounds are the caller's to keep: at + size must lie within bytes, with size at most 8. Bytes 34
// 12 read as 0x1234.
inline uint64_t read_le(std::span<const uint8_t> bytes, size_t at, int size)
{
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | bytes[at + static_cast<size_t>(i)];
    }
    return value;
}

// Overwrites in place and never grows the vector; value bits above size bytes are dropped.
inline void write_le(std::vector<uint8_t>& bytes, size_t at, int size, uint64_t value)
{
    for (int i = 0; i < size; ++i) {
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}
