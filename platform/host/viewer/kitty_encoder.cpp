/*
 * Encodes a frame of colour numbers as terminal commands in the kitty graphics protocol. The frame
 * is scaled to RGB, packed by zlib, written as base64 and cut into chunks, behind a command that
 * deletes the previous image. The RGB and packed buffers are shared by all calls, so calls must
 * not overlap. The caller's string is replaced only once packing has succeeded.
 */
#include "platform/host/viewer/kitty_encoder.h"

#include <algorithm>
#include <vector>
#include <zlib.h>

#include "platform/host/machine/vga_memory.h"

namespace host_viewer {

namespace {

constexpr int frame_width = VgaMemory::width;
constexpr int frame_height = VgaMemory::height;
constexpr std::size_t chunk_size = 4096; // base64 bytes per command, the protocol's limit

struct KittyBuffers {
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> packed;
};
KittyBuffers buffers;

// frame holds one colour number per byte, row by row. At scale 2 a row takes 1280 * 3 = 3840 bytes
// and the whole picture 3,686,400.
void scale_to_rgb(const uint8_t* frame, int scale, std::vector<uint8_t>& rgb)
{
    const std::size_t row_bytes = static_cast<std::size_t>(frame_width * scale) * 3;
    rgb.resize(row_bytes * static_cast<std::size_t>(frame_height * scale));
    uint8_t* out = rgb.data();
    for (int y = 0; y < frame_height; ++y) {
        const uint8_t* row = out;
        for (int x = 0; x < frame_width; ++x) {
            const uint32_t colour = vga_palette[frame[y * frame_width + x] & 0x0F];
            for (int repeat = 0; repeat < scale; ++repeat) {
                *out++ = static_cast<uint8_t>(colour >> 16);
                *out++ = static_cast<uint8_t>(colour >> 8);
                *out++ = static_cast<uint8_t>(colour);
            }
        }
        // The first copy of the row is already complete and out stands just past it, so the
        // remaining scale - 1 copies are taken from it without overlap.
        for (int repeat = 1; repeat < scale; ++repeat) {
            std::copy(row, row + row_bytes, out);
            out += row_bytes;
        }
    }
}

void append_base64(std::string& out, const uint8_t* bytes, std::size_t count)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        const uint32_t group = static_cast<uint32_t>(bytes[i]) << 16 | static_cast<uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2];
        out.push_back(digits[group >> 18]);
        out.push_back(digits[(group >> 12) & 63]);
        out.push_back(digits[(group >> 6) & 63]);
        out.push_back(digits[group & 63]);
    }
    // One byte left over gives two digits and "==", two give three digits and "=". The single byte
    // 0x4D becomes "TQ==".
    if (i < count) {
        const uint32_t group = static_cast<uint32_t>(bytes[i]) << 16 | (i + 1 < count ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0u);
        out.push_back(digits[group >> 18]);
        out.push_back(digits[(group >> 12) & 63]);
        out.push_back(i + 1 < count ? digits[(group >> 6) & 63] : '=');
        out.push_back('=');
    }
}

} // namespace

bool encode_kitty(const uint8_t* frame, int scale, std::string& out)
{
    if (scale < 1) {
        scale = 1;
    }
    scale_to_rgb(frame, scale, buffers.rgb);
    // packed_size goes into compress2 as the buffer's capacity and comes back as the packed
    // length. The vector keeps the larger size, so later steps must use packed_size.
    uLongf packed_size = compressBound(static_cast<uLong>(buffers.rgb.size()));
    buffers.packed.resize(packed_size);
    // Level 1: the frame is mostly runs and repeated rows, which the fastest
    // level packs nearly as well as the best.
    if (compress2(buffers.packed.data(), &packed_size, buffers.rgb.data(), static_cast<uLong>(buffers.rgb.size()), 1) != Z_OK) {
        return false;
    }
    std::string base64;
    base64.reserve((packed_size + 2) / 3 * 4);
    append_base64(base64, buffers.packed.data(), packed_size);

    out.clear();
    // The image shown before goes, with its data; q=2 keeps the terminal from
    // answering any command, so no reply can come as keys.
    out.append("\x1b_Ga=d,d=I,i=" + std::to_string(kitty_image_id) + ",q=2\x1b\\");
    // Only the first chunk carries the image's format and size; m=1 announces more data and m=0
    // ends it. With 10,000 base64 bytes the chunks are 4096, 4096 and 1808. As chunk_size is a
    // multiple of 4, no base64 group is split between commands.
    for (std::size_t at = 0; at < base64.size() || at == 0; at += chunk_size) {
        const bool last = at + chunk_size >= base64.size();
        out.append("\x1b_G");
        if (at == 0) {
            out.append("a=T,f=24,o=z,q=2,C=1,i=" + std::to_string(kitty_image_id) +
                       ",s=" + std::to_string(frame_width * scale) + ",v=" + std::to_string(frame_height * scale) + ",");
        }
        out.append(last ? "m=0;" : "m=1;");
        out.append(base64, at, chunk_size);
        out.append("\x1b\\");
    }
    return true;
}

} // namespace host_viewer
