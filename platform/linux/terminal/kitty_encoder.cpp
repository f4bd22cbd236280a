/*
 * Turns a frame of colour numbers into one string of terminal commands. Each row is packed and
 * scaled, goes through libpng into buffers.png, from there as text into buffers.base64, and is
 * then cut into chunks behind a command that deletes the old image. The buffers are shared by all
 * calls so that their memory can be used again; a call overwrites what the last one left, and two
 * calls must not overlap.
 */
#include "platform/linux/terminal/kitty_encoder.h"

#include <csetjmp>
#include <png.h>
#include <vector>
#include <zlib.h>

#include "platform/emulated/vga_memory.h"

namespace host_viewer {

namespace {

constexpr int frame_width = VgaMemory::width;
constexpr int frame_height = VgaMemory::height;
// A multiple of 4, so that a cut between chunks never splits a base64 group.
constexpr std::size_t chunk_size = 4096; // base64 bytes per command, the protocol's limit

struct KittyBuffers {
    std::vector<uint8_t> row; // one scaled row, two pixels a byte
    std::string png;
    std::string base64;
};
KittyBuffers buffers;

void append_png_bytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// Given to libpng because a null flush function would select its default one, which takes the io
// pointer for a FILE*; here it is a std::string.
void flush_nothing(png_structp) {}

// One frame row, each pixel scale times, packed as 4-bit indices, the
// left pixel in the high half of a byte.
void pack_row(const uint8_t* source, int scale, std::vector<uint8_t>& row)
{
    const int width = frame_width * scale;
    row.resize(static_cast<std::size_t>((width + 1) / 2));
    uint8_t* out = row.data();
    bool high = true;
    for (int x = 0; x < frame_width; ++x) {
        const auto index = static_cast<uint8_t>(source[x] & 0x0F);
        for (int repeat = 0; repeat < scale; ++repeat) {
            // The high half assigns and so clears what an earlier row left in the byte; the low
            // half is added to it and moves on. Indices 3 and 5 at scale 3 become 0x33 0x35 0x55:
            // a byte may hold two different pixels.
            if (high) {
                *out = static_cast<uint8_t>(index << 4);
            } else {
                *out++ |= index;
            }
            high = !high;
        }
    }
}

// libpng reports errors by longjmp; nothing with a destructor lives between
// the setjmp and the calls that may jump.
bool write_png(const uint8_t* frame, int scale, std::string& out)
{
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Covers both failures: info is null too when png could not be made, and the destroy call
    // accepts a null png.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // An error in any libpng call below returns here with a nonzero value. png and info are not
    // changed after this point, so they still hold their values for the clean-up, and the row
    // vector lives in buffers, where a jump cannot leak it.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, append_png_bytes, flush_nothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame_width * scale),
                 static_cast<png_uint_32>(frame_height * scale), 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int colour = 0; colour < 16; ++colour) {
        // The casts keep the low 8 bits: 0xAA5500 gives red 0xAA, green 0x55 and blue 0x00.
        palette[colour].red = static_cast<png_byte>(vga_palette[colour] >> 16);
        palette[colour].green = static_cast<png_byte>(vga_palette[colour] >> 8);
        palette[colour].blue = static_cast<png_byte>(vga_palette[colour]);
    }
    png_set_PLTE(png, info, palette, 16);
    // The fastest level: a page is runs of few colours, which it packs well.
    png_set_compression_level(png, 1);
    // Z_RLE looks only for repeats of the byte just before. Without a row filter the packed
    // indices reach it unchanged, so a stretch of one colour stays a run of equal bytes.
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (int y = 0; y < frame_height; ++y) {
        // Packed once and written scale times: this is the vertical half of the scaling, pack_row
        // does the horizontal half.
        pack_row(frame + static_cast<std::ptrdiff_t>(y) * frame_width, scale, buffers.row);
        for (int repeat = 0; repeat < scale; ++repeat) {
            png_write_row(png, buffers.row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void append_base64(std::string& out, const uint8_t* bytes, std::size_t count)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    // Three bytes make 24 bits, taken as four 6-bit digits: 0x4D 0x61 0x6E becomes "TWFu".
    for (; i + 3 <= count; i += 3) {
        const uint32_t group =
            static_cast<uint32_t>(bytes[i]) << 16 | static_cast<uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2];
        out.push_back(digits[group >> 18]);
        out.push_back(digits[(group >> 12) & 63]);
        out.push_back(digits[(group >> 6) & 63]);
        out.push_back(digits[group & 63]);
    }
    // One or two bytes are left over, filled up with zero bits and marked by '=': 0x4D alone gives
    // "TQ==", 0x4D 0x61 gives "TWE=".
    if (i < count) {
        const bool two = i + 1 < count;
        const uint32_t group =
            static_cast<uint32_t>(bytes[i]) << 16 | (two ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0u);
        out.push_back(digits[group >> 18]);
        out.push_back(digits[(group >> 12) & 63]);
        out.push_back(two ? digits[(group >> 6) & 63] : '=');
        out.push_back('=');
    }
}

} // namespace

bool encode_kitty(const uint8_t* frame, int scale, std::string& out)
{
    if (scale < 1) {
        scale = 1;
    }
    // On failure out keeps its old contents, since it is cleared only once the PNG is complete.
    if (!write_png(frame, scale, buffers.png)) {
        return false;
    }
    buffers.base64.clear();
    append_base64(buffers.base64, reinterpret_cast<const uint8_t*>(buffers.png.data()), buffers.png.size());

    const std::string id = std::to_string(kitty_image_id);
    out.clear();
    // The image shown before goes, with its data; q=2 keeps the terminal from
    // answering any command, so no reply can come as keys.
    out.append("\x1b_Ga=d,d=I,i=" + id + ",q=2\x1b\\");
    const std::string& base64 = buffers.base64;
    // 10000 base64 bytes go out as 4096, 4096 and 1808, with m=1, m=1 and m=0. Only the first
    // command carries the image's format and id; the others just continue it.
    for (std::size_t at = 0; at < base64.size(); at += chunk_size) {
        const bool last = at + chunk_size >= base64.size();
        out.append("\x1b_G");
        if (at == 0) {
            out.append("a=T,f=100,q=2,C=1,i=" + id + ",");
        }
        out.append(last ? "m=0;" : "m=1;");
        out.append(base64, at, chunk_size);
        out.append("\x1b\\");
    }
    return true;
}

} // namespace host_viewer
