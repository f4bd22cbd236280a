// The drawing of full pages: 33 lines of 40 full-width characters (kanji
// from all over the table), and 33 lines of 80 ASCII characters, into the
// emulated PC's mode-0x12 display memory; and a full-width page
// with the clear before it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/emulated/emulated_video.h"
#include "platform/emulated/vga_memory.h"
#include "platform/viewer_platform.h"
#include "viewer/text_drawing.h"
#include "viewer/viewer_state.h"

namespace {

VgaMemory& display = emulated_video.display;

std::vector<std::string> full_width_page()
{
    std::vector<std::string> lines;
    unsigned step = 0;
    for (int line = 0; line < 33; ++line) {
        std::string text;
        for (int i = 0; i < 40; ++i, step += 37) {
            // Shift_JIS leads 0x88-0x98 and trail bytes 0x40-0xFC hold JIS rows 0x30-0x4F.
            unsigned lead = 0x88 + step % 17;
            unsigned trail = 0x40 + step % 0xBC;
            if (trail == 0x7F) {
                ++trail;
            }
            text += static_cast<char>(lead);
            text += static_cast<char>(trail);
        }
        lines.push_back(text);
    }
    return lines;
}

std::vector<std::string> ascii_page()
{
    std::vector<std::string> lines;
    for (int line = 0; line < 33; ++line) {
        std::string text;
        for (int i = 0; i < 80; ++i) {
            text += static_cast<char>(0x21 + (line * 80 + i) % 94);
        }
        lines.push_back(text);
    }
    return lines;
}

void draw_page(benchmark::State& state, const std::vector<std::string>& lines, bool clear = false)
{
    display.set_map_mask(7);
    for (auto _ : state) {
        viewer.row = 0;
        if (clear) {
            clear_text_area();
        }
        for (const std::string& line : lines) {
            draw_text_line(line.c_str());
        }
        benchmark::DoNotOptimize(display.read(0));
    }
}

void BM_DrawFullWidthPage(benchmark::State& state)
{
    draw_page(state, full_width_page());
}
void BM_DrawAsciiPage(benchmark::State& state)
{
    draw_page(state, ascii_page());
}
// A page as the viewer shows it after the first: the text area cleared, then drawn.
void BM_ClearAndDrawFullWidthPage(benchmark::State& state)
{
    draw_page(state, full_width_page(), true);
}

} // namespace

BENCHMARK(BM_DrawFullWidthPage);
BENCHMARK(BM_DrawAsciiPage);
BENCHMARK(BM_ClearAndDrawFullWidthPage);
BENCHMARK_MAIN();
