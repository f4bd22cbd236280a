/*
 * Turns a frame into one sixel string. The colours of each frame row are first gathered as a bit
 * mask; then the scaled image is walked in bands of six rows, and each colour from 1 to 15 that a
 * band's mask holds gets a line of runs. Width is scaled by multiplying run lengths, height by
 * letting several output rows point at the same frame row. Everything is appended to out, so the
 * order of the calls is the order of the stream.
 */
#include "platform/linux/terminal/sixel_encoder.h"

#include "platform/emulated/vga_memory.h"

namespace host_viewer {

namespace {

constexpr int frame_width = VgaMemory::width;
constexpr int frame_height = VgaMemory::height;
constexpr int band_height = 6;
constexpr int shortest_run = 4; // "!n" and the sixel cost 3 bytes or more

void append_number(std::string& out, int value)
{
    // The digits come out lowest first and are pushed in reverse. The loop runs at least once so
    // that 0 gives "0"; value must not be negative.
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0) {
        out.push_back(digits[--count]);
    }
}

void append_run(std::string& out, int sixel, int length)
{
    // The six bits 0..63 map to the characters '?' to '~'.
    const char character = static_cast<char>('?' + sixel);
    if (length >= shortest_run) {
        out.push_back('!');
        append_number(out, length);
        out.push_back(character);
    } else {
        out.append(static_cast<std::size_t>(length), character);
    }
}

// A colour channel 0..255 as the percentage sixel colours are given in.
int percent(uint32_t rgb, int shift)
{
    // Adding 127, about half the divisor, rounds to the nearest: 170 gives 17127 / 255 = 67, where
    // plain division would give 66.
    return (static_cast<int>((rgb >> shift) & 0xFF) * 100 + 127) / 255;
}

void append_palette(std::string& out)
{
    for (int colour = 0; colour < 16; ++colour) {
        out.push_back('#');
        append_number(out, colour);
        out.append(";2;");
        append_number(out, percent(vga_palette[colour], 16));
        out.push_back(';');
        append_number(out, percent(vga_palette[colour], 8));
        out.push_back(';');
        append_number(out, percent(vga_palette[colour], 0));
    }
}

// One colour of one band: a sixel per frame column, each scale pixels wide;
// blank sixels at the end of the line are left out.
void append_colour_line(std::string& out, const uint8_t* const rows[band_height], uint8_t colour, int scale)
{
    // No sixel equals -1, so the first column starts a run, and length 0 keeps an empty one from
    // being written before it.
    int previous = -1;
    int length = 0;
    for (int x = 0; x < frame_width; ++x) {
        int sixel = 0;
        for (int bit = 0; bit < band_height; ++bit) {
            if (rows[bit] != nullptr && rows[bit][x] == colour) {
                // The lowest bit is the band's top row: the colour in the first and third rows
                // gives 1 + 4 = 5, the character 'D'.
                sixel |= 1 << bit;
            }
        }
        if (sixel == previous) {
            length += scale;
            continue;
        }
        if (length > 0) {
            append_run(out, previous, length);
        }
        previous = sixel;
        length = scale;
    }
    if (previous != 0) {
        append_run(out, previous, length);
    }
}

unsigned colours_of_row(const uint8_t* row)
{
    unsigned used = 0;
    for (int x = 0; x < frame_width; ++x) {
        used |= 1u << (row[x] & 0x0F);
    }
    return used;
}

} // namespace

void encode_sixel(const uint8_t* frame, int scale, std::string& out)
{
    if (scale < 1) {
        scale = 1;
    }
    // Found once per frame row, because at larger scales several output rows ask for the same
    // mask.
    unsigned row_colours[frame_height];
    for (int y = 0; y < frame_height; ++y) {
        row_colours[y] = colours_of_row(frame + static_cast<std::ptrdiff_t>(y) * frame_width);
    }
    const int width = frame_width * scale;
    const int height = frame_height * scale;
    out.clear();
    // P2 = 0: the raster is filled with colour 0 first.
    out.append("\x1bP0;0;0q\"1;1;");
    append_number(out, width);
    out.push_back(';');
    append_number(out, height);
    append_palette(out);
    for (int top = 0; top < height; top += band_height) {
        const uint8_t* rows[band_height];
        unsigned used = 0;
        // At scale 4 the first band's output rows 0 to 5 come from frame rows 0, 0, 0, 0, 1 and 1,
        // so a band need not begin or end with a frame row.
        for (int bit = 0; bit < band_height; ++bit) {
            const int y = top + bit;
            rows[bit] = y < height ? frame + static_cast<std::ptrdiff_t>(y / scale) * frame_width : nullptr;
            used |= y < height ? row_colours[y / scale] : 0;
        }
        bool first = true;
        for (uint8_t colour = 1; colour < 16; ++colour) {
            // A band with nothing but colour 0 writes no line at all, just the step to the next
            // band.
            if ((used & (1u << colour)) == 0) {
                continue;
            }
            if (!first) {
                out.push_back('$'); // back to the band's left edge for the next colour
            }
            first = false;
            out.push_back('#');
            append_number(out, colour);
            append_colour_line(out, rows, colour, scale);
        }
        // Moves down to the next band; left out after the last so that the sixel position stays
        // within the image.
        if (top + band_height < height) {
            out.push_back('-');
        }
    }
    out.append("\x1b\\");
}

} // namespace host_viewer
