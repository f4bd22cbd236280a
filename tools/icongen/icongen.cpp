// Draws mojiview's icon from its own full-width font: one glyph (by default
// 文, JIS row 0x4A, cell 0x38) scaled up by the largest whole number that
// leaves a margin, light on the dark blue of a VGA screen, as an RGBA PNG.
//
// usage: icongen --size N [--jis 4A38] --out icon.png
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <string>
#include <vector>

#include "viewer/fonts/fonts.h"

namespace {

// The four bytes in this order, with no padding between them, are the 8-bit RGBA layout libpng
// reads, so write_png can hand over rows of this struct with only a cast.
struct Rgba {
    uint8_t r, g, b, a;
};

constexpr Rgba screen_blue = {0x00, 0x00, 0xAA, 0xFF};
constexpr Rgba glyph_white = {0xFF, 0xFF, 0xFF, 0xFF};
constexpr Rgba clear = {0, 0, 0, 0};

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "icongen: %s\n", message.c_str());
    std::exit(1);
}

// A glyph is stored as one byte per column, left to right, with bit 0 as the top row. The shift
// binds tighter than the mask, so this tests bit y of column x.
bool pixel_of(const uint8_t* glyph, int x, int y)
{
    return (glyph[x] >> y & 1) != 0;
}

// The glyph's inked columns and rows.
void ink_box(const uint8_t* glyph, int& left, int& right, int& top, int& bottom)
{
    // The bounds start inside out, so the first inked pixel replaces all four. If there is no ink,
    // right is still -1, which is the test for an empty glyph below.
    left = full_width_glyph_bytes;
    right = -1;
    top = 8;
    bottom = -1;
    for (int x = 0; x < full_width_glyph_bytes; ++x) {
        for (int y = 0; y < 8; ++y) {
            if (pixel_of(glyph, x, y)) {
                left = x < left ? x : left;
                right = x > right ? x : right;
                top = y < top ? y : top;
                bottom = y > bottom ? y : bottom;
            }
        }
    }
    if (right < 0) {
        fail("the glyph is empty");
    }
}

std::vector<Rgba> draw(const uint8_t* glyph, int size)
{
    int left = 0, right = 0, top = 0, bottom = 0;
    ink_box(glyph, left, right, top, bottom);
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    // A rounded-off square of screen blue, one pixel in from the edge; the
    // glyph within it at least an eighth of the size from each side.
    const int margin = size / 8;
    // Both divisors are at least 1, because ink_box exits on an empty glyph. With size 64 and ink
    // 11 wide and 8 high, the margin is 8, the scales are 48 / 11 = 4 and 48 / 8 = 6, and the
    // smaller one keeps both directions inside the margin.
    const int scale_x = (size - 2 * margin) / width;
    const int scale_y = (size - 2 * margin) / height;
    const int scale = scale_x < scale_y ? scale_x : scale_y;
    if (scale < 1) {
        fail("the icon is too small for the glyph");
    }
    // This centres the inked box, not the whole cell, so blank columns or rows in the cell don't
    // push the glyph off centre.
    const int x0 = (size - width * scale) / 2;
    const int y0 = (size - height * scale) / 2;
    std::vector<Rgba> pixels(static_cast<size_t>(size * size), clear);
    const int corner = size / 8;
    for (int y = 1; y < size - 1; ++y) {
        for (int x = 1; x < size - 1; ++x) {
            // dx and dy are zero except in the bands near the edges, where they measure the
            // distance to the centre of the corner's circle. With size 64 the corner is 8: x = 1
            // gives dx = 8, which passes when dy = 0 (64 <= 64), but at y = 1 the sum is 128 and
            // the pixel stays clear.
            const int dx = x < corner + 1 ? corner + 1 - x : (x > size - 2 - corner ? x - (size - 2 - corner) : 0);
            const int dy = y < corner + 1 ? corner + 1 - y : (y > size - 2 - corner ? y - (size - 2 - corner) : 0);
            if (dx * dx + dy * dy <= corner * corner) {
                pixels[static_cast<size_t>(y * size + x)] = screen_blue;
            }
        }
    }
    for (int y = 0; y < height * scale; ++y) {
        for (int x = 0; x < width * scale; ++x) {
            // The integer division turns each source pixel into a scale by scale block: at scale
            // 4, x from 0 to 3 reads column left, and 4 to 7 the next one.
            if (pixel_of(glyph, left + x / scale, top + y / scale)) {
                pixels[static_cast<size_t>((y0 + y) * size + x0 + x)] = glyph_white;
            }
        }
    }
    return pixels;
}

void write_png(const char* path, const std::vector<Rgba>& pixels, int size)
{
    FILE* out = std::fopen(path, "wb");
    if (out == nullptr) {
        fail(std::string(path) + ": " + std::strerror(errno));
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back here, so this must be set before the calls below. The
    // null test comes first because png_jmpbuf needs a valid png.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        fail(std::string(path) + ": cannot write the PNG");
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) {
        png_write_row(png, reinterpret_cast<png_const_bytep>(&pixels[static_cast<size_t>(y * size)]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only at this point, so a failed close means an incomplete
    // icon.
    if (std::fclose(out) != 0) {
        fail(std::string(path) + ": " + std::strerror(errno));
    }
}

} // namespace

int main(int argc, char** argv)
{
    int size = 0;
    unsigned jis = 0x4A38;
    const char* out = nullptr;
    // Options are read in pairs. A last option without a value is skipped here and caught by the
    // argc % 2 test below.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--size") == 0) {
            size = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--jis") == 0) {
            jis = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 16));
        } else if (std::strcmp(argv[i], "--out") == 0) {
            out = argv[i + 1];
        } else {
            fail(std::string("unknown option ") + argv[i]);
        }
    }
    const unsigned row = jis >> 8;
    const unsigned cell = jis & 0xFF;
    // Text that atoi can't read gives 0 and is refused here. The upper limit also keeps size *
    // size well within an int.
    if (size < 16 || size > 1024 || out == nullptr || argc % 2 == 0) {
        fail("usage: icongen --size N [--jis 4A38] --out icon.png");
    }
    if (row < full_width_first_row || row > full_width_last_row || cell < 0x21 || cell > 0x7E) {
        fail("the JIS code is not in the font");
    }
    // The range check has to come first, since these unsigned subtractions would wrap around. With
    // a first row of 0x21 and 94 cells per row, 4A38 gives 41 * 94 + 23 = 3877.
    const size_t index = (row - full_width_first_row) * full_width_cells_per_row + (cell - 0x21);
    write_png(out, draw(&FullWidthFont[index * full_width_glyph_bytes], size), size);
    return 0;
}
