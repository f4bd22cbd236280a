// Display memory on DOS: mode 0x12's planes at A000:0000, reached through GS.
// The viewer reads and writes it a byte at a time, tens of thousands of times
// a page, so the accesses are inline here rather than calls into the DOS
// layer: on a 386 the call would cost more than the access. Included by
// platform/viewer_platform.h, which gives display_segment.
#pragma once

#include <cstdint>

inline constexpr uint16_t display_plane_bytes = 80 * 480; // 480 scan lines of 80 bytes

inline uint8_t display_read(uint16_t offset)
{
    if (offset >= display_plane_bytes) {
        return 0;
    }
    uint8_t value;
    asm volatile("movw %w1, %%gs\n\tmovb %%gs:(%k2), %0"
                 : "=q"(value)
                 : "r"(display_segment), "r"(uint32_t{offset})
                 : "memory");
    return value;
}

inline void display_write(uint16_t offset, uint8_t value)
{
    if (offset >= display_plane_bytes) {
        return;
    }
    asm volatile("movw %w0, %%gs\n\tmovb %2, %%gs:(%k1)"
                 :
                 : "r"(display_segment), "r"(uint32_t{offset}), "q"(value)
                 : "memory");
}
