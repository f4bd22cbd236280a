/*
 * Holds the screen as four bit planes, written through the Map Mask and read back by byte or by
 * pixel. A byte read takes plane 0 only, whereas a pixel gathers one bit from each plane. Both
 * give 0 outside their range.
 */
#include "platform/host/machine/vga_memory.h"

#include <cstring>

uint8_t VgaMemory::read(std::size_t offset) const
{
    return plane_byte(0, offset);
}

void VgaMemory::write(std::size_t offset, uint8_t value)
{
    if (offset >= plane_size) {
        return;
    }
    for (int plane = 0; plane < plane_count; ++plane) {
        if ((map_mask_ & (1u << plane)) != 0) {
            planes_[plane][offset] = value;
        }
    }
}

void VgaMemory::clear()
{
    std::memset(planes_, 0, sizeof planes_);
}

uint8_t VgaMemory::plane_byte(int plane, std::size_t offset) const
{
    if (plane < 0 || plane >= plane_count || offset >= plane_size) {
        return 0;
    }
    return planes_[plane][offset];
}

uint8_t VgaMemory::pixel_colour(int x, int y) const
{
    if (x < 0 || x >= width || y < 0 || y >= height) {
        return 0;
    }
    const std::size_t offset = static_cast<std::size_t>(y) * bytes_per_line + static_cast<std::size_t>(x / 8);
    const int bit = 7 - x % 8;
    uint8_t colour = 0;
    for (int plane = 0; plane < plane_count; ++plane) {
        // With the pixel's bit set in planes 0 and 2 only, colour becomes 1 | 4 = 5.
        if (((planes_[plane][offset] >> bit) & 1) != 0) {
            colour = static_cast<uint8_t>(colour | (1u << plane));
        }
    }
    return colour;
}
