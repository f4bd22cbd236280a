// Shift_JIS byte classes as the line reader and the drawing code see them,
// including the bytes that Shift_JIS leaves unassigned.
#pragma once

#include <cstdint>

// 0x00-0x1F: shown as "_" by the line reader.
constexpr bool is_control_byte(uint8_t byte)
{
    return byte <= 0x1F;
}

// 0x80-0x9F and 0xE0-0xFF: the byte after it belongs to it, whatever its value.
constexpr bool is_lead_byte(uint8_t byte)
{
    return (byte >= 0x80 && byte <= 0x9F) || byte >= 0xE0;
}
