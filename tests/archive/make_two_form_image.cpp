// Writes the two-form image (two_form_image.h) for the script and page
// tests: make_two_form_image IMAGE [STUB SELF-EXTRACTOR]...
// Each stub given is made into a self-extractor that carries it.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "archive/stub.h"
#include "tests/archive/two_form_image.h"

namespace {

bool write(const char* path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: make_two_form_image IMAGE [STUB SELF-EXTRACTOR]...\n");
        return 2;
    }
    const std::vector<uint8_t> image = two_form::image();
    if (!write(argv[1], image)) {
        std::fprintf(stderr, "make_two_form_image: cannot write %s\n", argv[1]);
        return 1;
    }
    for (int at = 2; at < argc; at += 2) {
        std::ifstream in(argv[at], std::ios::binary);
        const bool opened = in.good();
        std::vector<uint8_t> stub{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!opened || stub.empty() || !write(argv[at + 1], patch_stub(stub, image))) {
            std::fprintf(stderr, "make_two_form_image: cannot make %s from %s\n", argv[at + 1], argv[at]);
            return 1;
        }
    }
    return 0;
}
