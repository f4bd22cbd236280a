/*
 * Keeps a 16-colour screen as four bit planes and turns it back into colour numbers. A write goes
 * to the planes that the Map Mask enables, but a read sees plane 0 alone, so it need not return
 * the byte just written. Out-of-range reads give 0 and such writes do nothing.
 */
#include "platform/emulated/vga_memory.h"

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
    // Pixel (10, 2) is in byte 2 * 80 + 1 = 161, at bit 7 - 2 = 5.
    const std::size_t offset = static_cast<std::size_t>(y) * bytes_per_line + static_cast<std::size_t>(x / 8);
    const int bit = 7 - x % 8;
    uint8_t colour = 0;
    for (int plane = 0; plane < plane_count; ++plane) {
        if (((planes_[plane][offset] >> bit) & 1) != 0) {
            colour = static_cast<uint8_t>(colour | (1u << plane));
        }
    }
    return colour;
}

// out must have room for 307,200 bytes; nothing checks it. Planes have no gap between scan lines,
// so one run over the offsets yields the rows in order.
void VgaMemory::colours(uint8_t* out) const
{
    for (std::size_t offset = 0; offset < plane_size; ++offset) {
        const unsigned p0 = planes_[0][offset];
        const unsigned p1 = planes_[1][offset];
        const unsigned p2 = planes_[2][offset];
        const unsigned p3 = planes_[3][offset];
        for (int bit = 7; bit >= 0; --bit) {
            *out++ = static_cast<uint8_t>(((p0 >> bit) & 1u) | (((p1 >> bit) & 1u) << 1) |
                                          (((p2 >> bit) & 1u) << 2) | (((p3 >> bit) & 1u) << 3));
        }
    }
}
