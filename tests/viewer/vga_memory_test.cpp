/*
 * Checks the emulated display memory that the drawing tests rely on: four bit planes share one
 * offset, writes go to the planes the map mask enables, and reads return plane 0. The tests set a
 * mask, write bytes, then look at single planes or at the colour the planes form together.
 */
#include "platform/emulated/vga_memory.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(VgaMemory, WriteReachesOnlyTheEnabledPlanesAndReadGivesPlaneZero)
{
    auto vga = std::make_unique<VgaMemory>();
    // Mask 5 enables planes 0 and 2.
    vga->set_map_mask(0x05);
    vga->write(100, 0xA5);
    EXPECT_EQ(vga->plane_byte(0, 100), 0xA5);
    EXPECT_EQ(vga->plane_byte(1, 100), 0x00);
    EXPECT_EQ(vga->plane_byte(2, 100), 0xA5);
    EXPECT_EQ(vga->plane_byte(3, 100), 0x00);
    EXPECT_EQ(vga->read(100), 0xA5);

    vga->set_map_mask(0x02); // plane 0 is not written, so a read still shows its byte
    vga->write(100, 0x0F);
    EXPECT_EQ(vga->read(100), 0xA5);
    EXPECT_EQ(vga->plane_byte(1, 100), 0x0F);

    vga->set_map_mask(0xF8); // only bits 0..3 count
    EXPECT_EQ(vga->map_mask(), 0x08);
}

TEST(VgaMemory, PixelColourCombinesThePlanesLeftmostPixelInBitSeven)
{
    auto vga = std::make_unique<VgaMemory>();
    const int y = 479;
    // The last byte on the screen, offset 38399, so the neighbouring checks at x = 640 and y = 480
    // test the true edges.
    const std::size_t offset = static_cast<std::size_t>(y) * 80 + 79; // pixels 632..639
    vga->set_map_mask(0x01);
    vga->write(offset, 0x80); // pixel 632
    vga->set_map_mask(0x0C);
    vga->write(offset, 0x01); // pixel 639
    EXPECT_EQ(vga->pixel_colour(632, y), 1);
    // Planes 2 and 3 give 4 + 8 = 12.
    EXPECT_EQ(vga->pixel_colour(639, y), 12);
    EXPECT_EQ(vga->pixel_colour(633, y), 0);
    // Coordinates outside the screen read as colour 0 instead of wrapping to a neighbouring line.
    EXPECT_EQ(vga->pixel_colour(640, y), 0);
    EXPECT_EQ(vga->pixel_colour(0, 480), 0);
    EXPECT_EQ(vga->pixel_colour(-1, 0), 0);
}

TEST(VgaMemory, OffsetsPastAPlaneAreIgnoredAndClearBlanksEveryPlane)
{
    auto vga = std::make_unique<VgaMemory>();
    vga->set_map_mask(0x0F);
    vga->write(VgaMemory::plane_size - 1, 0xFF);
    vga->write(VgaMemory::plane_size, 0xFF);
    vga->write(65535, 0xFF);
    EXPECT_EQ(vga->read(VgaMemory::plane_size - 1), 0xFF);
    EXPECT_EQ(vga->read(VgaMemory::plane_size), 0);
    EXPECT_EQ(vga->plane_byte(4, 0), 0);

    // Only plane 0 is enabled, yet clearing must blank all four: unlike a write, it ignores the
    // mask.
    vga->set_map_mask(0x01);
    vga->clear();
    for (int plane = 0; plane < 4; ++plane) {
        EXPECT_EQ(vga->plane_byte(plane, VgaMemory::plane_size - 1), 0) << plane;
    }
}

} // namespace
