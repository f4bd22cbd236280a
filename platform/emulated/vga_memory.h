// An emulated VGA display memory in mode 0x12 (640 x 480, 16 colours): four
// bit planes of 80 bytes per scan line, and the sequencer's Map Mask that
// chooses which planes a write reaches. The host window layer draws from it;
// tests look at it pixel by pixel.
#pragma once

#include <cstddef>
#include <cstdint>

// The default palette of mode 0x12 (the EGA colours), as 0xRRGGBB.
inline constexpr uint32_t vga_palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

class VgaMemory {
  public:
    static constexpr int width = 640;
    static constexpr int height = 480;
    static constexpr int bytes_per_line = width / 8;
    static constexpr std::size_t plane_size = static_cast<std::size_t>(bytes_per_line) * height; // 38,400
    static constexpr int plane_count = 4;

    VgaMemory() { clear(); }

    // Later writes reach the planes whose bits (0..3) are set.
    void set_map_mask(uint8_t mask) { map_mask_ = static_cast<uint8_t>(mask & 0x0F); }
    uint8_t map_mask() const { return map_mask_; }

    // The byte of plane 0 at offset; 0 for an offset past the end of a plane.
    uint8_t read(std::size_t offset) const;

    // Stores value into every enabled plane; offsets past the end are ignored.
    void write(std::size_t offset, uint8_t value);

    // Zeroes all four planes (the mode set's clear); the Map Mask is kept.
    void clear();

    // The byte of one plane at offset (0 when plane or offset is out of range).
    uint8_t plane_byte(int plane, std::size_t offset) const;

    // The 4-bit colour number of a pixel: bit p is the pixel's bit in plane
    // p; 0 for a pixel off the screen. Pixel x of a byte is bit 7 - x % 8.
    uint8_t pixel_colour(int x, int y) const;

    // The colour numbers of the whole screen, row by row: width x height bytes.
    void colours(uint8_t* out) const;

  private:
    uint8_t planes_[plane_count][plane_size];
    uint8_t map_mask_ = 0x0F;
};
