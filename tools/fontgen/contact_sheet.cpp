// font_contact_sheet: renders the viewer's font tables to PNG for looking at.
//
//   font_contact_sheet full OUT.png [SCALE]     every JIS row of FullWidthFont
//   font_contact_sheet half OUT.png [SCALE]     HalfWidthFont as 16 x 16 codes
//   font_contact_sheet page IN.txt OUT.png [SCALE]
//                                               a Shift_JIS text as the
//                                               viewer lays it out: 80 columns
//                                               of 7 pixels, rows of 12
//
// In the sheets each glyph's cell is grey, ink black, labels blue; labels are
// drawn with the half-width font itself.
#include "viewer/fonts/fonts.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Colour {
    uint8_t r, g, b;
};

constexpr Colour paper{255, 255, 255};
constexpr Colour cell_grey{214, 214, 214};
constexpr Colour ink{0, 0, 0};
constexpr Colour label_blue{30, 60, 200};
constexpr Colour screen_black{0, 0, 0};
constexpr Colour screen_grey{170, 170, 170};

// Pixels are packed row by row, three bytes each with no padding; write_png copies whole rows out
// on that assumption.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;

    Image(int w, int h, Colour fill) : width(w), height(h), rgb(static_cast<size_t>(w * h * 3))
    {
        for (int i = 0; i < w * h; ++i) {
            rgb[static_cast<size_t>(i * 3)] = fill.r;
            rgb[static_cast<size_t>(i * 3 + 1)] = fill.g;
            rgb[static_cast<size_t>(i * 3 + 2)] = fill.b;
        }
    }
    // Points outside the image are dropped, so drawing code may run past an edge without checking.
    void set(int x, int y, Colour c)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        size_t at = static_cast<size_t>((y * width + x) * 3);
        rgb[at] = c.r;
        rgb[at + 1] = c.g;
        rgb[at + 2] = c.b;
    }
};

// --- A minimal PNG writer: RGB, 8 bits, stored (uncompressed) deflate blocks.

uint32_t crc_table[256];

// Fills the CRC-32 table by running each byte value through eight shifts of the reflected
// polynomial. It must run before crc is called; write_png sees to that.
void init_crc()
{
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
}

// Returns the running value without the final inversion, which chunk applies.
uint32_t crc(const uint8_t* data, size_t length, uint32_t c = 0xFFFFFFFFu)
{
    for (size_t i = 0; i < length; ++i)
        c = crc_table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c;
}

// PNG and the zlib checksum want the high byte first, unlike the block lengths inside the deflate
// data.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts the data alone, while the CRC covers the four type letters and the data but
// not the length.
void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    put32(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

// Builds the whole file in memory: scanlines, then a zlib stream around them, then the chunks. A
// path that cannot be opened leaves the stream failed, so the result is false.
bool write_png(const Image& image, const std::string& path)
{
    init_crc();
    std::vector<uint8_t> raw;
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0); // filter: none
        auto line = image.rgb.begin() + y * image.width * 3;
        raw.insert(raw.end(), line, line + image.width * 3);
    }
    std::vector<uint8_t> z{0x78, 0x01};
    // A stored block holds at most 65535 bytes because its length field has 16 bits: 100000 bytes
    // become blocks of 65535 and 34465, the second marked last. Testing at == 0 lets empty input
    // still produce one final block.
    for (size_t at = 0; at < raw.size() || at == 0;) {
        size_t length = std::min<size_t>(65535, raw.size() - at);
        bool last = at + length == raw.size();
        // Bit 0 marks the final block and the zero type bits mean stored; the rest of the byte is
        // padding, so the length starts on a byte boundary.
        z.push_back(last ? 1 : 0);
        // The length goes low byte first, followed by its complement, which decoders compare with
        // it.
        z.push_back(static_cast<uint8_t>(length));
        z.push_back(static_cast<uint8_t>(length >> 8));
        z.push_back(static_cast<uint8_t>(~length));
        z.push_back(static_cast<uint8_t>(~length >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + length));
        at += length;
        if (last)
            break;
    }
    // Adler-32 runs over the uncompressed scanlines, filter bytes included, not over the blocks
    // written to z.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, b << 16 | a);

    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put32(ihdr, static_cast<uint32_t>(image.width));
    put32(ihdr, static_cast<uint32_t>(image.height));
    // Eight bits per sample, colour type 2 (RGB), then the standard compression and filter methods
    // and no interlacing.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<long>(png.size()));
    return static_cast<bool>(out);
}

// --- Drawing glyphs.

void fill(Image& image, int x, int y, int w, int h, Colour c, int scale)
{
    // Coordinates and sizes are in unscaled pixels; at scale 3 the pixel at (2, 1) covers x 6 to 8
    // and y 3 to 5.
    for (int dy = 0; dy < h * scale; ++dy)
        for (int dx = 0; dx < w * scale; ++dx)
            image.set(x * scale + dx, y * scale + dy, c);
}

// Each byte is one vertical strip of eight pixels with bit 0 at the top, so 0x81 inks the top and
// bottom pixels. Clear bits leave the background alone, which is why cells are filled first.
void draw_columns(Image& image, const uint8_t* columns, int count, int x, int y, Colour c, int scale)
{
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < 8; ++j)
            if (columns[i] >> j & 1)
                fill(image, x + i, y + j, 1, 1, c, scale);
}

void draw_label(Image& image, const std::string& text, int x, int y, int scale)
{
    for (char ch : text) {
        // The cast keeps characters above 0x7F from becoming a negative index where char is
        // signed.
        const uint8_t* glyph = &HalfWidthFont[static_cast<unsigned char>(ch) * half_width_glyph_bytes];
        draw_columns(image, glyph, half_width_glyph_bytes, x, y, label_blue, scale);
        x += 7;
    }
}

std::string hex2(int v)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", v);
    return text;
}

// Glyphs are stored row by row, with cell 0x21 first in each. Nothing is range-checked here, so
// callers must pass a row and cell that the table holds.
const uint8_t* full_glyph(int row, int cell)
{
    return &FullWidthFont[((row - full_width_first_row) * full_width_cells_per_row + (cell - 0x21)) *
                          full_width_glyph_bytes];
}

// Rows of 94 cells, 14 x 12 pixels each, under a two-line header that names
// each cell column by its two hex digits.
Image full_sheet(int scale)
{
    // The margins leave room for the two-digit row labels on the left and the two stacked header
    // digits, drawn at y 2 and 13, above the first row.
    const int left = 21, top = 26, pitch_x = 14, pitch_y = 12;
    Image image((left + 94 * pitch_x + 2) * scale, (top + full_width_rows * pitch_y + 2) * scale, paper);
    for (int cell = 0x21; cell <= 0x7E; ++cell) {
        std::string digits = hex2(cell);
        int x = left + (cell - 0x21) * pitch_x + 3;
        draw_label(image, digits.substr(0, 1), x, 2, scale);
        draw_label(image, digits.substr(1, 1), x, 13, scale);
    }
    for (int row = full_width_first_row; row <= full_width_last_row; ++row) {
        int y = top + (row - full_width_first_row) * pitch_y;
        draw_label(image, hex2(row), 2, y, scale);
        for (int cell = 0x21; cell <= 0x7E; ++cell) {
            int x = left + (cell - 0x21) * pitch_x;
            // Grey covers 12 x 8 of the 14 x 12 pitch, leaving strips of paper that separate
            // neighbouring glyphs.
            fill(image, x, y, 12, 8, cell_grey, scale);
            draw_columns(image, full_glyph(row, cell), full_width_glyph_bytes, x, y, ink, scale);
        }
    }
    return image;
}

// The high hex digit of a code picks the row and the low one the column: 0x41 lands in column 1,
// row 4, at x 24 and y 62 before scaling.
Image half_sheet(int scale)
{
    const int left = 14, top = 14, pitch_x = 10, pitch_y = 12;
    Image image((left + 16 * pitch_x) * scale, (top + 16 * pitch_y) * scale, paper);
    const char* digits = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        draw_label(image, std::string(1, digits[i]), left + i * pitch_x + 2, 2, scale);
        draw_label(image, std::string(1, digits[i]), 2, top + i * pitch_y, scale);
    }
    for (int code = 0; code < 256; ++code) {
        int x = left + (code % 16) * pitch_x, y = top + (code / 16) * pitch_y;
        fill(image, x, y, 6, 8, cell_grey, scale);
        draw_columns(image, &HalfWidthFont[code * half_width_glyph_bytes], half_width_glyph_bytes, x, y, ink,
                     scale);
    }
    return image;
}

// A text page the way the viewer lays it out, light grey on black. Lines
// longer than 80 columns wrap; tabs go to the next multiple of 8; other
// control bytes show as "_".
Image page(const std::string& text, int scale)
{
    // The text grid takes 560 x 408 of these 640 x 480 pixels; the right and bottom margins stay
    // black.
    Image image(640 * scale, 480 * scale, screen_black);
    int column = 0, row = 0;
    auto new_line = [&] {
        column = 0;
        ++row;
    };
    for (size_t i = 0; i < text.size() && row < 34; ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            new_line();
            continue;
        }
        // Skipping the carriage return makes CR LF count as one line break.
        if (b == '\r')
            continue;
        if (b == '\t') {
            // Column 5 moves to 8, and a tab already on a stop moves a full eight columns.
            // Reaching 80 starts a new row.
            column = (column / 8 + 1) * 8;
            if (column >= 80)
                new_line();
            continue;
        }
        // Bytes 0xA0 to 0xDF, which include the half-width katakana, stand alone; the other bytes
        // from 0x80 up take a trail byte.
        bool double_byte = (b >= 0x80 && b <= 0x9F) || b >= 0xE0;
        // Wrapping waits for the next character, so a line of exactly 80 columns followed by a
        // newline leaves no blank row. A double-byte character at column 79 moves down whole.
        if (column + (double_byte ? 2 : 1) > 80)
            new_line();
        // The wrap just above may have passed the last row after the loop condition was tested.
        if (row >= 34)
            break;
        if (!double_byte) {
            unsigned code = b < 0x20 ? '_' : b;
            draw_columns(image, &HalfWidthFont[code * half_width_glyph_bytes], half_width_glyph_bytes,
                         7 * column, 12 * row, screen_grey, scale);
            column += 1;
            continue;
        }
        if (i + 1 >= text.size())
            break;
        // Advancing i here consumes the trail byte, so the loop does not read it as a character of
        // its own.
        auto trail = static_cast<unsigned char>(text[++i]);
        // Each lead byte spans two JIS rows, and trails from 0x9F up belong to the second. Bytes
        // 93 FA give row 0x45, raised to 0x46, and cell 0x7C; 96 7B give row 0x4B and cell 0x5C.
        int r = b <= 0x9F ? 2 * b - 0xE1 : 2 * b - 0x161;
        int c;
        if (trail >= 0x9F) {
            c = trail - 0x7E;
            ++r;
        } else {
            // The larger offset closes the gap at 0x7F: trail 0x7E gives cell 0x5F and 0x80 gives
            // 0x60.
            c = trail > 0x7F ? trail - 0x20 : trail - 0x1F;
        }
        // Codes outside this range show as the geta mark, JIS 0x222E, before full_glyph can index
        // with them. Lead bytes from 0xE0 up always end here, since the lowest gives row 0x5F.
        if (r > 0x4F || r < 0x21 || c < 0x21 || c > 0x7E) {
            r = 0x22;
            c = 0x2E;
        }
        draw_columns(image, full_glyph(r, c), full_width_glyph_bytes, 7 * column, 12 * row, screen_grey,
                     scale);
        column += 2;
    }
    return image;
}

int usage()
{
    std::fprintf(stderr, "usage: font_contact_sheet full|half OUT.png [SCALE]\n"
                         "       font_contact_sheet page IN.txt OUT.png [SCALE]\n");
    return 2;
}

// A missing, non-numeric or out-of-range scale silently becomes 1; atoi yields 0 for text that is
// not a number.
int scale_argument(int argc, char** argv, int at)
{
    int scale = at < argc ? std::atoi(argv[at]) : 1;
    return scale >= 1 && scale <= 16 ? scale : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    std::string mode = argv[1];
    std::string out_path;
    // A placeholder, as Image has no default constructor; each mode that goes on to write replaces
    // it.
    Image image(1, 1, paper);
    if (mode == "full") {
        out_path = argv[2];
        image = full_sheet(scale_argument(argc, argv, 3));
    } else if (mode == "half") {
        out_path = argv[2];
        // With too few arguments, page mode falls through to the usage message and exit status 2;
        // file errors return 1.
        image = half_sheet(scale_argument(argc, argv, 3));
    } else if (mode == "page" && argc >= 4) {
        // Binary mode hands page the bytes unchanged, so it handles line endings itself.
        std::FILE* in = std::fopen(argv[2], "rb");
        if (!in) {
            std::fprintf(stderr, "font_contact_sheet: cannot read %s\n", argv[2]);
            return 1;
        }
        std::string text;
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            text.append(buffer, got);
        std::fclose(in);
        out_path = argv[3];
        image = page(text, scale_argument(argc, argv, 4));
    } else {
        return usage();
    }
    if (!write_png(image, out_path)) {
        std::fprintf(stderr, "font_contact_sheet: cannot write %s\n", out_path.c_str());
        return 1;
    }
    return 0;
}
