// The window's keys as PC key codes, its scale and its palette.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/emulated/key_queue.h"
#include "platform/emulated/vga_memory.h"
#include "platform/linux/window/window.h"
#include "tests/emulated/key_queue_codes.h"

namespace {

// A key that is not handled must return false and leave the queue empty, so that the caller can
// tell it was passed over: a plain letter, or keypad 8 with Num Lock on. Without Num Lock the same
// keypad key is the up arrow. Ctrl with a letter gives its place in the alphabet, 1 for a and 26
// for z.
TEST(WindowKeys, KeyPressesBecomePcKeyCodes)
{
    struct Case {
        SDL_Keycode key;
        uint16_t modifiers;
        bool handled;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {SDLK_UP, 0, true, {0, 0x48}},
        {SDLK_DOWN, 0, true, {0, 0x50}},
        {SDLK_LEFT, 0, true, {0, 0x4B}},
        {SDLK_RIGHT, 0, true, {0, 0x4D}},
        {SDLK_PAGEUP, 0, true, {0, 0x49}},
        {SDLK_PAGEDOWN, 0, true, {0, 0x51}},
        {SDLK_HOME, 0, true, {0, 0x47}},
        {SDLK_END, 0, true, {0, 0x4F}},
        {SDLK_INSERT, 0, true, {0, 0x52}},
        {SDLK_DELETE, 0, true, {0, 0x53}},
        {SDLK_F1, 0, true, {0, 0x3B}},
        {SDLK_F10, 0, true, {0, 0x44}},
        {SDLK_F11, 0, true, {0, 0x85}},
        {SDLK_F12, 0, true, {0, 0x86}},
        {SDLK_RETURN, 0, true, {13}},
        {SDLK_KP_ENTER, 0, true, {13}},
        {SDLK_ESCAPE, 0, true, {27}},
        {SDLK_BACKSPACE, 0, true, {8}},
        {SDLK_TAB, 0, true, {9}},
        {SDLK_TAB, KMOD_LSHIFT, true, {0, 0x0F}},
        {SDLK_a, KMOD_LCTRL, true, {1}},
        {SDLK_z, KMOD_RCTRL, true, {26}},
        {SDLK_KP_8, 0, true, {0, 0x48}},
        {SDLK_KP_8, KMOD_NUM, false, {}},
        {SDLK_a, 0, false, {}},
        {SDLK_SPACE, KMOD_LSHIFT, false, {}},
    };
    for (const Case& c : cases) {
        host_viewer::key_queue_clear();
        EXPECT_EQ(host_viewer::push_codes_of_key(c.key, c.modifiers), c.handled) << SDL_GetKeyName(c.key);
        EXPECT_EQ(key_queue_test::take_all_codes(), c.codes) << SDL_GetKeyName(c.key);
    }
}

// Both keys must queue the same single code 3 and carry the interruption mark, so a reader of the
// queue need not know which was pressed.
TEST(WindowKeys, CtrlCAndCtrlBreakAreInterruptions)
{
    for (SDL_Keycode key : {SDLK_c, SDLK_PAUSE}) {
        host_viewer::key_queue_clear();
        ASSERT_TRUE(host_viewer::push_codes_of_key(key, KMOD_LCTRL));
        std::vector<bool> interrupts;
        EXPECT_EQ(key_queue_test::take_all_codes(&interrupts), std::vector<int>{3});
        EXPECT_EQ(interrupts, std::vector<bool>{true});
    }
}

// The scale is the smaller of width / 640 and height / 480, rounded down and never below 1. For
// 3840x2160 the width would allow 6 but the height only 4; 300x200 fits no whole picture and still
// gets 1.
TEST(Window, LargestWholeScaleThatFits)
{
    struct Case {
        int width, height, scale;
    };
    const Case cases[] = {
        {640, 480, 1},   {1279, 960, 1},  {1280, 959, 1}, {1280, 960, 2},
        {1920, 1080, 2}, {3840, 2160, 4}, {300, 200, 1},  {2000, 480, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host_viewer::whole_scale_within(c.width, c.height), c.scale) << c.width << "x" << c.height;
    }
}

// Each plane holds one bit of a pixel's colour number, and the map mask chooses the planes a write
// reaches, so mask 5 draws colour 5. A row is 80 bytes with the leftmost pixel in the high bit:
// offset 81 is the second byte of row 1, and its bit 0 is x = 8 + 7 = 15.
TEST(Window, PlanesShowThroughTheModePalette)
{
    VgaMemory vga;
    vga.set_map_mask(7);
    vga.write(0, 0x80); // pixel (0, 0): light grey
    vga.set_map_mask(5);
    vga.write(81, 0x01); // pixel (15, 1): magenta
    vga.set_map_mask(3);
    vga.write(2, 0x40); // pixel (17, 0): cyan
    vga.set_map_mask(0x0F);
    vga.write(VgaMemory::plane_size - 1, 0x01); // pixel (639, 479): white
    vga.set_map_mask(8);
    vga.write(160, 0xFF); // pixels (0..7, 2): dark grey

    // Filled with 0, which is not the opaque black 0xFF000000, so the count below also proves that
    // every untouched pixel was written.
    std::vector<uint32_t> pixels(640 * 480, 0);
    host_viewer::planes_to_pixels(vga, pixels.data(), 640);
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * 640 + x)]; };
    EXPECT_EQ(at(0, 0), 0xFFAAAAAAu);
    EXPECT_EQ(at(15, 1), 0xFFAA00AAu);
    EXPECT_EQ(at(17, 0), 0xFF00AAAAu);
    EXPECT_EQ(at(639, 479), 0xFFFFFFFFu);
    EXPECT_EQ(at(7, 2), 0xFF555555u);
    int black = 0;
    for (uint32_t pixel : pixels) {
        black += pixel == 0xFF000000u ? 1 : 0;
    }
    // Twelve pixels are not black: four single ones and the eight of the dark grey byte.
    EXPECT_EQ(black, 640 * 480 - 12);
}

} // namespace
