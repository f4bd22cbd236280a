// Shows a text file with the viewer's own code on the emulated display of
// the Linux build and writes, for each page prompt, the display as it is
// when the viewer waits for the key: 640 x 480 colour numbers, one byte per
// pixel, row by row. The DOS screen tests compare DOSBox's window with them.
//
// Usage: viewer_frames FILE OUTDIR KEY...   (keys as decimal codes)
// Writes OUTDIR/page-N.bin for N = 1, 2, ... and prints how many.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/viewer_platform.h"
#include "tests/support/process_trap.h"
#include "tests/viewer/fake_platform.h"
#include "viewer/viewer.h"
#include "viewer/viewer_state.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: viewer_frames FILE OUTDIR KEY...\n");
        return 2;
    }
    fake::reset();
    fake::Machine& machine = fake::machine();
    for (int index = 3; index < argc; ++index) {
        machine.keys.push_back(std::atoi(argv[index]));
    }
    machine.keys_may_run_out = true;
    std::string program = "mojiview";
    std::string file = argv[1];
    char* arguments[] = {program.data(), file.data(), nullptr};
    std::optional<int> exited = test_support::run_trapping_exit([&] { viewer_main(2, arguments); });
    if (exited.has_value() && *exited != 0) {
        std::fprintf(stderr, "viewer_frames: the viewer ended with status %d:\n%s", *exited,
                     test_support::console_output().c_str());
        return 1;
    }
    int pages = 0;
    for (const fake::KeyRead& read : machine.key_reads) {
        if (read.video_mode != 0x12) {
            continue;
        }
        std::vector<unsigned char> pixels;
        pixels.reserve(VgaMemory::width * VgaMemory::height);
        for (int y = 0; y < VgaMemory::height; ++y) {
            for (int x = 0; x < VgaMemory::width; ++x) {
                pixels.push_back(read.screen.pixel_colour(x, y));
            }
        }
        std::string path = std::string(argv[2]) + "/page-" + std::to_string(++pages) + ".bin";
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr || std::fwrite(pixels.data(), 1, pixels.size(), out) != pixels.size() ||
            std::fclose(out) != 0) {
            std::fprintf(stderr, "viewer_frames: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::printf("%d\n", pages);
    return 0;
}
