// DISPRUN.EXE: the DOS layer's runs of display-memory accesses in mode 0x12,
// where the viewer never takes them: at the end of a plane, where the bytes
// from there on must stay as they were, and over bytes that planes other
// than plane 0 hold differently. Ends with status 0 when every check holds,
// otherwise with the number of the first that fails.
#include "platform/process.h"
#include "platform/viewer_platform.h"

namespace {

constexpr uint16_t plane_end = 80 * 480;
constexpr uint16_t column_span = 7 * 80; // from a column's top byte to its bottom one

// Display memory as the machine has it, past the end of a plane too.
uint8_t raw_read(uint16_t offset)
{
    uint8_t value;
    asm volatile("movw %w1, %%gs\n\tmovb %%gs:(%k2), %0"
                 : "=q"(value)
                 : "r"(display_segment), "r"(uint32_t{offset})
                 : "memory");
    return value;
}

void raw_write(uint16_t offset, uint8_t value)
{
    asm volatile("movw %w0, %%gs\n\tmovb %2, %%gs:(%k1)"
                 :
                 : "r"(display_segment), "r"(uint32_t{offset}), "q"(value)
                 : "memory");
}

// The Graphics Controller's Read Map Select: the plane that reads come from.
void read_plane(uint8_t plane)
{
    uint16_t value = static_cast<uint16_t>(plane << 8 | 4);
    asm volatile("outw %w0, %w1" : : "a"(value), "d"(uint16_t{0x3CE}));
}

int check_fill_stops_at_the_plane_end()
{
    set_text_colour(0x0F);
    for (uint16_t offset = plane_end - 8; offset < plane_end + 8; ++offset) {
        raw_write(offset, 0x5A);
    }
    display_fill(plane_end - 5, 0xC3, 10);
    display_fill(plane_end + 2, 0xC3, 4);
    for (uint16_t offset = plane_end - 8; offset < plane_end + 8; ++offset) {
        const uint8_t want = offset >= plane_end - 5 && offset < plane_end ? 0xC3 : 0x5A;
        if (raw_read(offset) != want) {
            return 1;
        }
    }
    return 0;
}

int check_columns_stop_at_the_plane_end()
{
    // Four columns whose bottom bytes are the plane's last two and the two
    // after it: only the first two columns are whole.
    const uint16_t top = plane_end - column_span - 2;
    uint8_t bits[4 * 8];
    for (uint8_t& b : bits) {
        b = 0x81;
    }
    set_text_colour(0x0F);
    for (uint16_t i = 0; i < 4; ++i) {
        for (uint16_t j = 0; j < 8; ++j) {
            raw_write(static_cast<uint16_t>(top + i + 80 * j), 0x10);
        }
    }
    display_or_columns(top, bits, 4);
    for (uint16_t i = 0; i < 4; ++i) {
        for (uint16_t j = 0; j < 8; ++j) {
            const uint16_t offset = static_cast<uint16_t>(top + i + 80 * j);
            const uint8_t want = offset < plane_end ? 0x91 : 0x10;
            if (raw_read(offset) != want) {
                return 2;
            }
        }
    }
    return 0;
}

int check_columns_or_into_the_enabled_planes()
{
    // Plane 0 holds 0x0F, planes 1 to 3 hold 0xF0, in one column of eight
    // bytes. Through planes 0 and 1, scan line 0 gets 0x80 and the others
    // nothing: scan line 0 ends as 0x8F in both planes, the others as before.
    const uint16_t top = 80 * 100 + 40;
    set_text_colour(0x01);
    for (uint16_t j = 0; j < 8; ++j) {
        display_write(static_cast<uint16_t>(top + 80 * j), 0x0F);
    }
    set_text_colour(0x0E);
    for (uint16_t j = 0; j < 8; ++j) {
        display_write(static_cast<uint16_t>(top + 80 * j), 0xF0);
    }
    const uint8_t bits[8] = {0x80, 0, 0, 0, 0, 0, 0, 0};
    set_text_colour(0x03);
    display_or_columns(top, bits, 1);
    const uint8_t want[4][2] = {{0x8F, 0x0F}, {0x8F, 0xF0}, {0xF0, 0xF0}, {0xF0, 0xF0}};
    int failure = 0;
    for (uint8_t plane = 0; plane < 4 && failure == 0; ++plane) {
        read_plane(plane);
        for (uint16_t j = 0; j < 8; ++j) {
            if (raw_read(static_cast<uint16_t>(top + 80 * j)) != want[plane][j == 0 ? 0 : 1]) {
                failure = 3;
            }
        }
    }
    read_plane(0);
    return failure;
}

} // namespace

int main()
{
    const uint8_t mode_at_start = get_video_mode();
    set_video_mode(0x12);
    if (get_video_mode() != 0x12) {
        platform_exit(9);
    }
    int failure = check_fill_stops_at_the_plane_end();
    if (failure == 0) {
        failure = check_columns_stop_at_the_plane_end();
    }
    if (failure == 0) {
        failure = check_columns_or_into_the_enabled_planes();
    }
    set_text_colour(0x0F);
    set_video_mode(mode_at_start);
    platform_exit(failure);
}
