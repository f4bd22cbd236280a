// Reading a text through the viewer's text stream byte by byte, as the line
// reader does: Shift_JIS and ASCII as they are, UTF-8 and EUC-JP converted
// to Shift_JIS on the way. Each file is 8 MiB of one line over and over;
// the rate is of the file's bytes.
// Run: bench/viewer/text_file_bench
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/emulated/text_file.h"
#include "platform/viewer_platform.h"

void text_file_not_opened(const char*, int) {}
void text_file_converted(const char*, TextCharset) {}

namespace {

// 日本語の text テキスト in each charset, and an ASCII line.
const char* const lines[] = {
    "\x93\xFA\x96{\x8C\xEA\x82\xCC text \x83"
    "e\x83L\x83X\x83g\r\n",
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE text "
    "\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\r\n",
    "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE text \xA5\xC6\xA5\xAD\xA5\xB9\xA5\xC8\r\n",
    "Just a line of plain ASCII text.\r\n",
};

// Writes the file and returns its path; size gets its length.
std::string make_file(int which, long& size)
{
    const std::string path = "/tmp/text_file_bench_" + std::to_string(getpid()) + "_" + std::to_string(which);
    std::string text;
    while (text.size() < (8u << 20)) {
        text += lines[which];
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    size = static_cast<long>(text.size());
    return path;
}

void BM_ReadText(benchmark::State& state)
{
    long size = 0;
    const std::string path = make_file(static_cast<int>(state.range(0)), size);
    long bytes = 0;
    for (auto _ : state) {
        TextFile* file = text_file_open(path.c_str());
        long count = 0;
        while (text_file_read(file) >= 0) {
            ++count;
        }
        text_file_close(file);
        benchmark::DoNotOptimize(count);
        bytes += size;
    }
    state.SetBytesProcessed(bytes);
    std::remove(path.c_str());
}

BENCHMARK(BM_ReadText)->ArgName("sjis0_utf8_1_euc2_ascii3")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
