// stub_record RELEASE STUB...: prints the record of each built unseal (Linux
// or DOS) for archive/earlier_stubs.cpp, so that once a later release
// changes the stubs, seal still knows the self-extractors that these made.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/program_identity.h"
#include "archive/seal_error.h"
#include "archive/sha256.h"
#include "archive/stub.h"

namespace {

std::vector<uint8_t> read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw SealError(std::string(path) + ": cannot read");
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void print_record(const char* release, const char* path)
{
    std::vector<uint8_t> stub = read_file(path);
    StubRecord record = stub_record(stub, sha256(program_part(stub, find_payload_area(stub))), release);
    std::printf("    // %s\n    {\"%s\", \"%s\",\n     {", path, record.target, release);
    for (size_t index = 0; index < record.part_digest.size(); ++index) {
        std::printf("%s0x%02x", index == 0 ? "" : index % 12 == 0 ? ",\n      " : ", ", record.part_digest[index]);
    }
    // The release's path check, which earlier_stubs.cpp keeps as it was.
    std::string check = std::string("member_path_is_safe_") + release;
    std::replace(check.begin(), check.end(), '.', '_');
    std::printf("},\n     %u, %u, %u, %s, %s},\n", record.load_end, record.min_extra_paragraphs,
                record.max_extra_paragraphs, check.c_str(),
                record.size_bytes == four_size_bytes ? "four_size_bytes" : "three_size_bytes");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: stub_record RELEASE STUB...\n");
        return 2;
    }
    try {
        for (int index = 2; index < argc; ++index) {
            print_record(argv[1], argv[index]);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "stub_record: %s\n", error.what());
        return 1;
    }
    return 0;
}
