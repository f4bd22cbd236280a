// Self-extractors made from an ELF unseal end after their image: the cut is
// made only where the loader fills the rest of the area with zeros.
#include "archive/elf_stub.h"

#include <cstddef>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#include "extractor/payload.h"
#include "archive/little_endian.h"
#include "archive/stub.h"

namespace {

struct Header {
    uint32_t type;
    uint64_t offset, file_size, memory_size;
};

Header program_header(const std::vector<uint8_t>& elf, int index)
{
    size_t at = static_cast<size_t>(read_le(elf, 0x20, 8)) + 56 * static_cast<size_t>(index);
    return {static_cast<uint32_t>(read_le(elf, at, 4)), read_le(elf, at + 8, 8), read_le(elf, at + 32, 8),
            read_le(elf, at + 40, 8)};
}

void set_program_header(std::vector<uint8_t>& elf, int index, const Header& header)
{
    size_t at = 64 + 56 * static_cast<size_t>(index);
    write_le(elf, at, 4, header.type);
    write_le(elf, at + 8, 8, header.offset);
    write_le(elf, at + 32, 8, header.file_size);
    write_le(elf, at + 40, 8, header.memory_size);
}

constexpr size_t area_at = 0x1000;
constexpr size_t area_end = area_at + sizeof(PayloadArea);

// A 64-bit little-endian ELF file in the static unseal's layout: a code
// segment, a writable segment whose file part ends with the payload area and
// whose memory goes on past it, and section headers after everything.
std::vector<uint8_t> elf_stub()
{
    std::vector<uint8_t> elf(area_end + 200, 0xCC);
    std::fill(elf.begin(), elf.begin() + 64 + 3 * 56, uint8_t{0});
    const uint8_t ident[6] = {0x7F, 'E', 'L', 'F', 2, 1};
    std::copy(std::begin(ident), std::end(ident), elf.begin());
    write_le(elf, 0x20, 8, 64);           // program headers
    write_le(elf, 0x28, 8, area_end + 8); // section headers
    write_le(elf, 0x36, 2, 56);
    write_le(elf, 0x38, 2, 3);
    write_le(elf, 0x3A, 2, 64);
    write_le(elf, 0x3C, 2, 2);
    write_le(elf, 0x3E, 2, 1);
    set_program_header(elf, 0, {1, 0, 0x800, 0x800});
    set_program_header(elf, 1, {1, 0xF00, area_end - 0xF00, area_end - 0xF00 + 0x3000});
    set_program_header(elf, 2, {0x6474E551, 0, 0, 0}); // the stack: no file part
    std::copy(payload_signature, payload_signature + payload_signature_size, elf.begin() + area_at);
    return elf;
}

const std::vector<uint8_t> image = {1, 2, 3, 4, 5, 6, 7};

TEST(ElfStub, EndsAfterTheImageWithTheSegmentsMemoryKept)
{
    std::vector<uint8_t> stub = elf_stub();
    std::vector<uint8_t> sealed = patch_stub(stub, image);
    size_t cut = area_at + offsetof(PayloadArea, image) + image.size();
    ASSERT_EQ(sealed.size(), cut);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), sealed.end() - static_cast<ptrdiff_t>(image.size())));
    EXPECT_EQ(read_le(sealed, area_at + offsetof(PayloadArea, length), 4), image.size());
    Header code = program_header(sealed, 0);
    EXPECT_EQ(code.file_size, 0x800U);
    Header data = program_header(sealed, 1);
    EXPECT_EQ(data.offset, 0xF00U);
    EXPECT_EQ(data.file_size, cut - 0xF00);
    EXPECT_EQ(data.memory_size, area_end - 0xF00 + 0x3000);
    // The section headers lay past the cut: none are left to point there.
    EXPECT_EQ(read_le(sealed, 0x28, 8), 0U);
    EXPECT_EQ(read_le(sealed, 0x3C, 2), 0U);
    EXPECT_EQ(read_le(sealed, 0x3E, 2), 0U);
    // Everything before the area's length is the stub's.
    EXPECT_TRUE(
        std::equal(sealed.begin() + 64 + 3 * 56, sealed.begin() + area_at, stub.begin() + 64 + 3 * 56));
}

TEST(ElfStub, AnEmptyImageKeepsTheSignatureAndLength)
{
    std::vector<uint8_t> sealed = patch_stub(elf_stub(), std::vector<uint8_t>{});
    EXPECT_EQ(sealed.size(), area_at + offsetof(PayloadArea, image));
}

// Layouts in which the cut would lose bytes that the program needs, or that
// this code does not read: each is left whole.
TEST(ElfStub, OtherLayoutsAreLeftWhole)
{
    struct Case {
        const char* what;
        void (*change)(std::vector<uint8_t>&);
    };
    const Case cases[] = {
        {"data after the area in its segment",
         [](std::vector<uint8_t>& elf) {
             set_program_header(elf, 1, {1, 0xF00, area_end + 8 - 0xF00, 0x20000});
         }},
        {"the area in no loadable segment",
         [](std::vector<uint8_t>& elf) {
             set_program_header(elf, 1, {4, 0xF00, area_end - 0xF00, 0x20000});
         }},
        {"a segment stored after the area",
         [](std::vector<uint8_t>& elf) {
             set_program_header(elf, 2, {1, area_end, 8, 8});
         }},
        {"a segment reaching into the area",
         [](std::vector<uint8_t>& elf) {
             set_program_header(elf, 0, {1, 0, area_at + 1, area_at + 1});
         }},
        {"memory smaller than the file part",
         [](std::vector<uint8_t>& elf) {
             set_program_header(elf, 1, {1, 0xF00, area_end - 0xF00, 16});
         }},
        {"section headers before the area's end",
         [](std::vector<uint8_t>& elf) { write_le(elf, 0x28, 8, 0x900); }},
        {"32-bit", [](std::vector<uint8_t>& elf) { elf[4] = 1; }},
        {"big-endian", [](std::vector<uint8_t>& elf) { elf[5] = 2; }},
        {"program headers of another size", [](std::vector<uint8_t>& elf) { write_le(elf, 0x36, 2, 64); }},
        {"program headers past the area",
         [](std::vector<uint8_t>& elf) { write_le(elf, 0x20, 8, area_end); }},
        {"more program headers than fit", [](std::vector<uint8_t>& elf) { write_le(elf, 0x38, 2, 0xFFFF); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> stub = elf_stub();
        c.change(stub);
        std::vector<uint8_t> sealed = patch_stub(stub, image);
        EXPECT_EQ(sealed.size(), stub.size()) << c.what;
        EXPECT_EQ(read_le(sealed, 0x28, 8), read_le(stub, 0x28, 8)) << c.what;
    }
}

// The unseal that this build makes is laid out to be cut.
TEST(ElfStub, TheBuiltUnsealIsCutAfterItsImage)
{
    std::ifstream in(UNSEAL_PATH, std::ios::binary);
    std::vector<uint8_t> stub((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(is_elf_stub(stub));
    auto found =
        std::search(stub.begin(), stub.end(), payload_signature, payload_signature + payload_signature_size);
    ASSERT_NE(found, stub.end());
    size_t area = static_cast<size_t>(found - stub.begin());
    std::vector<uint8_t> sealed = patch_stub(stub, image);
    EXPECT_EQ(sealed.size(), area + offsetof(PayloadArea, image) + image.size());
}

} // namespace
