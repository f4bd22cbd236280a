// The terminal display's two encodings, read back: sixel by libsixel's
// decoder, kitty's commands by our own reading of its protocol and libpng.
// Every pixel of every scale must come back as the frame's colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <png.h>
#include <random>
#include <sixel/sixel.h>
#include <string>
#include <vector>

#include "platform/emulated/vga_memory.h"
#include "platform/linux/terminal/kitty_encoder.h"
#include "platform/linux/terminal/sixel_encoder.h"
#include "tests/linux/terminal/full_width_page.h"
#include "tests/viewer/fake_platform.h"

namespace {

// A Frame holds one byte per pixel, a colour index from 0 to 15, row after row, so pixel (x, y) is
// at y * width + x.
constexpr int width = VgaMemory::width;
constexpr int height = VgaMemory::height;
using Frame = std::vector<uint8_t>;

Frame random_pixels(unsigned seed)
{
    // The standard fixes the number sequence of mt19937, and taking it modulo 16 avoids the
    // library's distributions, whose results may differ between implementations. A seed therefore
    // gives the same frame everywhere.
    std::mt19937 random(seed);
    Frame frame(width * height);
    for (uint8_t& pixel : frame) {
        pixel = static_cast<uint8_t>(random() % 16);
    }
    return frame;
}

// Runs and blocks of colours, with lone pixels among them: the shapes run
// lengths and band edges meet.
Frame random_blocks(unsigned seed)
{
    std::mt19937 random(seed);
    Frame frame(width * height, 0);
    // Later blocks paint over earlier ones, which cuts them into shorter runs and odd shapes.
    for (int block = 0; block < 300; ++block) {
        const int x0 = static_cast<int>(random() % width);
        const int y0 = static_cast<int>(random() % height);
        const int w = 1 + static_cast<int>(random() % 120);
        // Heights go up to 13, more than two sixel bands of 6 rows, so the tallest blocks cover at
        // least one band completely and reach into others.
        const int h = 1 + static_cast<int>(random() % 13);
        const auto colour = static_cast<uint8_t>(random() % 16);
        // Blocks that start near the right or bottom edge are cut off there; without the bounds
        // they would wrap into the next row or write past the frame.
        for (int y = y0; y < y0 + h && y < height; ++y) {
            for (int x = x0; x < x0 + w && x < width; ++x) {
                frame[static_cast<std::size_t>(y * width + x)] = colour;
            }
        }
    }
    frame[width * height - 1] = 15; // the last pixel of the last, short band
    return frame;
}

// The order matters: the reset gives the drawing code a fresh fake machine, the page is drawn into
// that machine's display memory, and colours then reads it back as one index per pixel.
Frame page_pixels()
{
    Frame frame(width * height);
    fake::reset();
    draw_full_width_page();
    fake::machine().vga.colours(frame.data());
    return frame;
}

struct NamedFrame {
    const char* what;
    Frame frame;
};

// The seeds are fixed, so a failure named by its frame can be repeated. Building the list also
// resets the fake machine, through page_pixels.
std::vector<NamedFrame> frames()
{
    std::vector<NamedFrame> all;
    all.push_back({"all black", Frame(width * height, 0)});
    all.push_back({"all white", Frame(width * height, 15)});
    all.push_back({"random pixels", random_pixels(1)});
    all.push_back({"random blocks 1", random_blocks(2)});
    all.push_back({"random blocks 2", random_blocks(3)});
    all.push_back({"a page of full-width text", page_pixels()});
    return all;
}

// Counts the pixels of the decoded image (width*scale x height*scale, one
// palette index each) that are not the frame's colour at that place.
long wrong_pixels(const Frame& frame, int scale, const uint8_t* decoded, int decoded_width,
                  int bytes_per_pixel, bool indexed)
{
    // Differences are counted instead of asserted one by one: at scale 3 an image has 2,764,800
    // pixels, and a broken encoder would flood the log.
    long wrong = 0;
    for (int y = 0; y < height * scale; ++y) {
        for (int x = 0; x < width * scale; ++x) {
            // Whole-number division leads each scaled pixel back to its source: at scale 3, x = 6,
            // 7 and 8 all give column 2.
            const uint8_t colour = frame[static_cast<std::size_t>((y / scale) * width + x / scale)];
            const uint8_t* pixel =
                decoded + static_cast<std::ptrdiff_t>(y * decoded_width + x) * bytes_per_pixel;
            if (indexed) {
                // libsixel leaves the pixels that no sixel set at index 255;
                // the image asks the terminal to show them in colour 0.
                const int index = pixel[0] == 255 ? 0 : pixel[0];
                wrong += index != colour ? 1 : 0;
            } else {
                // Packed as 0xRRGGBB, the layout of vga_palette, so colours are compared here and
                // the order of the decoded image's own palette does not matter.
                const uint32_t rgb = static_cast<uint32_t>(pixel[0]) << 16 | static_cast<uint32_t>(pixel[1]) << 8 | pixel[2];
                wrong += rgb != vga_palette[colour] ? 1 : 0;
            }
        }
    }
    return wrong;
}

TEST(Sixel, LibsixelDecodesEveryFrameAndScaleToTheSamePixels)
{
    std::string sixel;
    for (const NamedFrame& named : frames()) {
        for (int scale : {1, 2, 3}) {
            host_viewer::encode_sixel(named.frame.data(), scale, sixel);
            unsigned char* pixels = nullptr;
            unsigned char* palette = nullptr;
            int decoded_width = 0;
            int decoded_height = 0;
            int colours = 0;
            // The decoder takes a pointer to non-const bytes, so it gets a copy.
            std::string input = sixel;
            ASSERT_EQ(sixel_decode_raw(reinterpret_cast<unsigned char*>(input.data()),
                                       static_cast<int>(input.size()), &pixels, &decoded_width,
                                       &decoded_height, &palette, &colours, nullptr),
                      SIXEL_OK)
                << named.what << " at " << scale;
            // Both sizes must be right before the pixels are compared, since wrong_pixels reads
            // width * scale by height * scale entries and would run past a smaller image.
            ASSERT_EQ(decoded_width, width * scale) << named.what;
            ASSERT_EQ(decoded_height, height * scale) << named.what;
            EXPECT_EQ(wrong_pixels(named.frame, scale, pixels, decoded_width, 1, true), 0)
                << named.what << " at scale " << scale;
            // The registers hold the mode's palette, to the percent that
            // sixel colours have (libsixel gives those up to the last one used).
            for (int c = 0; c < colours && c < 16; ++c) {
                for (int channel = 0; channel < 3; ++channel) {
                    // The shift is 16, 8 and 0 for red, green and blue. One percent is 2.55
                    // levels, so rounding to a whole percent and back can move a channel by a
                    // level or two.
                    const int want = static_cast<int>((vga_palette[c] >> (16 - 8 * channel)) & 0xFF);
                    EXPECT_NEAR(palette[c * 3 + channel], want, 2) << "register " << c;
                }
            }
            // With no allocator passed, libsixel allocates both buffers with malloc and leaves
            // them to the caller.
            std::free(pixels);
            std::free(palette);
        }
    }
}

TEST(Sixel, BandsUseOnlyTheirColoursAndBlackIsTheBackground)
{
    Frame frame(width * height, 0);
    for (int x = 0; x < 8; ++x) {
        // Row 100 is row 4 of band 16, as 100 = 16 * 6 + 4. Its bit is 1 << 4 = 16, and sixel adds
        // 63, giving 79, the letter O; the eight equal columns become !8O.
        frame[static_cast<std::size_t>(100 * width + x)] = 9; // band 16 only
    }
    std::string sixel;
    host_viewer::encode_sixel(frame.data(), 1, sixel);
    // The definition of colour 15 is 17 characters long and is the last of the palette, so the
    // bands start right behind it. The 2 bytes taken off the end below are the closing escape
    // sequence.
    const std::size_t palette_end = sixel.find("#15;2;100;100;100") + 17;
    const std::string bands = sixel.substr(palette_end, sixel.size() - 2 - palette_end);
    // 80 bands, 79 band separators and one colour in one band: "#9!8O".
    EXPECT_EQ(bands, std::string(16, '-') + "#9!8O" + std::string(63, '-'));
}

// One command of kitty's graphics protocol: its keys and its payload.
struct KittyCommand {
    std::map<std::string, std::string> keys;
    std::string payload;
};

// Splits the output into commands that must follow each other without a gap: anything between two
// of them fails the check of the opening bytes. Failures are recorded without ASSERT, which cannot
// be used in a function that returns a value.
std::vector<KittyCommand> kitty_commands(const std::string& out)
{
    std::vector<KittyCommand> commands;
    std::size_t at = 0;
    while (at < out.size()) {
        EXPECT_EQ(out.compare(at, 3, "\x1b_G"), 0) << "at " << at;
        const std::size_t end = out.find("\x1b\\", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a command is not ended";
            break;
        }
        const std::string body = out.substr(at + 3, end - at - 3);
        const std::size_t semicolon = body.find(';');
        KittyCommand command;
        // A command without a payload has no semicolon; substr then takes the whole body as keys.
        const std::string keys = body.substr(0, semicolon);
        for (std::size_t k = 0; k < keys.size();) {
            // The last pair has no comma behind it, so the end of the string stands in. For
            // "a=T,f=100" the pairs end at 3 and 9, and k moves from 0 to 4 to 10, past the end.
            const std::size_t comma = std::min(keys.find(',', k), keys.size());
            const std::string pair = keys.substr(k, comma - k);
            const std::size_t equals = pair.find('=');
            command.keys[pair.substr(0, equals)] = pair.substr(equals + 1);
            k = comma + 1;
        }
        if (semicolon != std::string::npos) {
            command.payload = body.substr(semicolon + 1);
        }
        commands.push_back(command);
        at = end + 2;
    }
    return commands;
}

// Each character adds 6 bits to group, and a byte is taken from the top as soon as 8 are waiting.
// For "TQ==", 19 and 16 make 1232 in 12 bits; shifted right by 4 that is 77, the letter M, and the
// padding ends the loop with 4 bits unused. Bits shifted out of group belong to bytes already
// stored.
std::vector<uint8_t> from_base64(const std::string& text)
{
    std::vector<uint8_t> bytes;
    uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z') {
            value = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            value = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            value = c - '0' + 52;
        } else if (c == '+') {
            value = 62;
        } else if (c == '/') {
            value = 63;
        } else if (c == '=') {
            break;
        }
        EXPECT_GE(value, 0) << "not base64: " << c;
        group = group << 6 | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<uint8_t>(group >> bits));
        }
    }
    return bytes;
}

TEST(Kitty, CommandsCarryThePngOfTheFrameAtEveryScale)
{
    // The same string serves every encoding, so the encoder has to replace its contents: commands
    // left from the image before would upset the positions and the m values checked below.
    std::string out;
    for (const NamedFrame& named : frames()) {
        for (int scale : {1, 2}) {
            ASSERT_TRUE(host_viewer::encode_kitty(named.frame.data(), scale, out));
            const std::vector<KittyCommand> commands = kitty_commands(out);
            ASSERT_GE(commands.size(), 2u);
            // The image shown before goes first, quietly.
            EXPECT_EQ(commands[0].keys.at("a"), "d");
            EXPECT_EQ(commands[0].keys.at("q"), "2");
            const KittyCommand& first = commands[1];
            EXPECT_EQ(first.keys.at("a"), "T");
            EXPECT_EQ(first.keys.at("f"), "100");
            // With q=2 the terminal sends no answer that would turn up as keyboard input, and C=1
            // leaves the cursor where it was.
            EXPECT_EQ(first.keys.at("q"), "2");
            EXPECT_EQ(first.keys.at("C"), "1");
            std::string payload;
            for (std::size_t i = 1; i < commands.size(); ++i) {
                const bool last = i + 1 == commands.size();
                // m=1 announces another chunk and m=0 ends the image, so a wrong value would cut
                // it short or leave the terminal waiting.
                EXPECT_EQ(commands[i].keys.at("m"), last ? "0" : "1") << "chunk " << i;
                EXPECT_LE(commands[i].payload.size(), 4096u);
                // Four base64 characters carry three whole bytes, so chunks cut at multiples of
                // four can be decoded one at a time; the last may be shorter.
                if (!last) {
                    EXPECT_EQ(commands[i].payload.size() % 4, 0u) << "chunk " << i;
                }
                payload += commands[i].payload;
            }
            const std::vector<uint8_t> png = from_base64(payload);
            // libpng's simplified reader needs the structure zeroed and its version set before the
            // first call.
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            ASSERT_NE(png_image_begin_read_from_memory(&image, png.data(), png.size()), 0) << image.message;
            // Has to come before format is overwritten below, while it still describes the PNG as
            // stored.
            EXPECT_NE(image.format & PNG_FORMAT_FLAG_COLORMAP, 0u) << "not a palette image";
            ASSERT_EQ(image.width, static_cast<png_uint_32>(width * scale));
            ASSERT_EQ(image.height, static_cast<png_uint_32>(height * scale));
            // Asks libpng to turn the palette indices into three bytes per pixel. PNG_IMAGE_SIZE
            // depends on this format, so the buffer can be sized only afterwards.
            image.format = PNG_FORMAT_RGB;
            std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
            // A row stride of 0 means rows without padding, which is why width * scale serves as
            // the decoded width in the comparison.
            ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0) << image.message;
            EXPECT_EQ(wrong_pixels(named.frame, scale, rgb.data(), width * scale, 3, false), 0)
                << named.what << " at scale " << scale;
        }
    }
}

} // namespace
