// Sealing into a Windows unseal (a PE file): the image after the program,
// its length in the record, the checksum over the whole file; and what the
// reader makes of PE files laid out otherwise. On a made-up PE file of one
// data section; program_identity_test.cpp seals the built UNSEAL.EXE.
#include "archive/pe_stub.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "archive/little_endian.h"
#include "archive/program_identity.h"
#include "archive/reader.h"
#include "archive/seal_error.h"
#include "archive/stub.h"
#include "extractor/payload.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t pe_at = 0x80;
constexpr size_t checksum_field = pe_at + 24 + 64;
constexpr size_t data_at = 0x200; // the one section's raw data
constexpr size_t data_size = 0x200;
constexpr size_t record_at = data_at + 0x40;

// An MZ header pointing to a PE32+ header with one section, whose data
// hold the payload record at record_at; 0x400 bytes in all.
Bytes pe_file(size_t record = record_at)
{
    Bytes file(data_at + data_size, 0);
    file[0] = 'M';
    file[1] = 'Z';
    write_le(file, 0x3C, 4, pe_at);
    file[pe_at] = 'P';
    file[pe_at + 1] = 'E';
    write_le(file, pe_at + 4, 2, 0x8664);
    write_le(file, pe_at + 6, 2, 1);   // sections
    write_le(file, pe_at + 20, 2, 240); // the optional header's size
    const size_t optional = pe_at + 24;
    write_le(file, optional, 2, 0x20B);
    write_le(file, optional + 60, 4, data_at); // the headers' size
    const size_t section = optional + 240;
    std::copy_n(".data", 5, file.begin() + static_cast<std::ptrdiff_t>(section));
    write_le(file, section + 8, 4, data_size);  // virtual size
    write_le(file, section + 12, 4, 0x1000);    // virtual address
    write_le(file, section + 16, 4, data_size); // raw size
    write_le(file, section + 20, 4, data_at);   // raw data
    for (size_t at = data_at; at < data_at + 0x40; ++at) {
        file[at] = static_cast<uint8_t>(at * 7); // data before the record
    }
    std::copy_n(payload_signature, payload_signature_size, file.begin() + static_cast<std::ptrdiff_t>(record));
    return file;
}

// The checksum as Windows' own tools compute it: 16-bit words added one
// by one with the carry folded in each time, the field skipped, then the
// file's size added.
uint32_t reference_checksum(const Bytes& file)
{
    uint32_t sum = 0;
    for (size_t at = 0; at < file.size(); at += 2) {
        if (at >= checksum_field && at < checksum_field + 4) {
            continue;
        }
        sum += file[at] | (at + 1 < file.size() ? uint32_t{file[at + 1]} << 8 : 0U);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return sum + static_cast<uint32_t>(file.size());
}

Bytes image_of(size_t size)
{
    Bytes image(size);
    for (size_t index = 0; index < size; ++index) {
        image[index] = static_cast<uint8_t>(index * 31 + 5);
    }
    return image;
}

std::string refusal(const Bytes& file, const KnownStubs& known, bool any_program)
{
    try {
        locate_sealed_image(file, known, std::nullopt, any_program);
    } catch (const ArchiveError& error) {
        return error.what();
    }
    return "";
}

TEST(PeStub, SealingAppendsTheImageAndWritesTheChecksumLast)
{
    const Bytes stub = pe_file();
    ASSERT_EQ(stub_kind_of(stub)->kind, ArchiveKind::windows_self_extractor);
    for (size_t size : {size_t{1}, size_t{4001}, size_t{payload_capacity} + 7}) {
        const Bytes image = image_of(size);
        const Bytes made = patch_stub(stub, image);
        ASSERT_EQ(made.size(), stub.size() + size);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), made.begin() + static_cast<std::ptrdiff_t>(stub.size())));
        EXPECT_EQ(read_le(made, record_at + payload_signature_size, 4), size);
        EXPECT_EQ(read_le(made, checksum_field, 4), reference_checksum(made)) << size;
        // Nothing else of the stub changes.
        Bytes program(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(stub.size()));
        write_le(program, record_at + payload_signature_size, 4, 0);
        write_le(program, checksum_field, 4, 0);
        EXPECT_EQ(program, stub) << size;

        LocatedImage located = locate_sealed_image(made, KnownStubs{{stub}, {}}, std::nullopt, false);
        EXPECT_EQ(located.kind, ArchiveKind::windows_self_extractor);
        EXPECT_EQ(located.enciphered, image);
        EXPECT_EQ(located.made_by, nullptr);
    }
}

// The checksum is vouched for by computing it again: any other value, or
// any byte changed, is not what seal made.
TEST(PeStub, AFileNotAsSealMadeItIsRefused)
{
    const Bytes stub = pe_file();
    const KnownStubs known{{stub}, {}};
    const Bytes made = patch_stub(stub, image_of(3000));
    struct Case {
        const char* what;
        size_t at;
    };
    const Case cases[] = {
        {"the checksum", checksum_field},
        {"a byte of the headers", pe_at + 30},
        {"the data before the record", data_at + 5},
        {"a byte of the image", data_at + data_size + 100},
    };
    for (const Case& entry : cases) {
        Bytes changed = made;
        changed[entry.at] ^= 0x10;
        EXPECT_EQ(refusal(changed, known, false).find("not a self-extractor made by seal"), 0U) << entry.what;
    }
    // Another PE program with a payload area, its checksum right.
    Bytes other = pe_file();
    other[data_at + 1] ^= 1;
    other = patch_stub(other, image_of(3000));
    EXPECT_EQ(refusal(other, known, false).find("not a self-extractor made by seal"), 0U);
    EXPECT_TRUE(locate_sealed_image(other, known, std::nullopt, true).foreign_program);
}

// Where the Windows unseal would not read the record, or the image, the
// file is no archive, however it is asked for; a stub laid out so is not
// sealed into.
TEST(PeStub, ARecordOutOfPlaceIsNoArchive)
{
    const Bytes image = image_of(100);
    auto sealed_by_hand = [&](Bytes file) {
        write_le(file, find_payload_area(file) + payload_signature_size, 4, image.size());
        file.insert(file.end(), image.begin(), image.end());
        return file;
    };
    Bytes in_headers = pe_file(0x180 + 8);
    std::fill_n(in_headers.begin() + record_at, payload_signature_size, uint8_t{0});
    // The section's virtual size ends before the record: not mapped.
    Bytes unmapped = pe_file();
    write_le(unmapped, pe_at + 24 + 240 + 8, 4, 0x40);
    for (const Bytes& file : {in_headers, unmapped}) {
        EXPECT_NE(refusal(sealed_by_hand(file), {}, true).find("is not where a Windows unseal reads it"),
                  std::string::npos)
            << refusal(sealed_by_hand(file), {}, true);
        EXPECT_THROW(patch_stub(file, image), SealError);
    }
    Bytes overlaid = pe_file();
    overlaid.push_back(0);
    EXPECT_THROW(patch_stub(overlaid, image), SealError);
}

} // namespace
