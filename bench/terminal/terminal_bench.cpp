// encode_sixel and encode_kitty on a page of full-width text as the viewer
// draws it (33 lines of 40 kanji and the more marker), at scales 1 to 3.
// The "bytes" counter is what goes to the terminal for that page; the goal
// is under 64 KiB and under 5 ms a page at the scale a terminal of 80 x 24
// cells or so gets (1 or 2).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/emulated/emulated_video.h"
#include "platform/emulated/vga_memory.h"
#include "platform/linux/terminal/kitty_encoder.h"
#include "platform/linux/terminal/sixel_encoder.h"
#include "platform/viewer_platform.h"
#include "tests/linux/terminal/full_width_page.h"

// The display memory the viewer's drawing code writes the page into: the
// emulated PC's.
VgaMemory& page_memory = emulated_video.display;

namespace {

std::vector<uint8_t> page_frame()
{
    draw_full_width_page();
    std::vector<uint8_t> frame(VgaMemory::width * VgaMemory::height);
    page_memory.colours(frame.data());
    return frame;
}

void sixel_page(benchmark::State& state)
{
    const std::vector<uint8_t> frame = page_frame();
    const int scale = static_cast<int>(state.range(0));
    std::string out;
    for (auto _ : state) {
        host_viewer::encode_sixel(frame.data(), scale, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(sixel_page)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

void kitty_page(benchmark::State& state)
{
    const std::vector<uint8_t> frame = page_frame();
    const int scale = static_cast<int>(state.range(0));
    std::string out;
    for (auto _ : state) {
        if (!host_viewer::encode_kitty(frame.data(), scale, out)) {
            state.SkipWithError("compressing failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(kitty_page)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

// Reading the planes into colour numbers, which comes before either.
void planes_to_colours(benchmark::State& state)
{
    draw_full_width_page();
    std::vector<uint8_t> frame(VgaMemory::width * VgaMemory::height);
    for (auto _ : state) {
        page_memory.colours(frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(planes_to_colours)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
