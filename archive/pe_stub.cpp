#include "archive/pe_stub.h"

#include <algorithm>
#include <string>

#include "archive/little_endian.h"
#include "archive/seal_error.h"
#include "archive/stub.h"
#include "extractor/payload.h"

namespace {

constexpr size_t new_header_at = 0x3C;
constexpr size_t coff_header_size = 24; // "PE\0\0" and the file header
constexpr size_t section_count_at = 6;
constexpr size_t optional_header_size_at = 20;
constexpr size_t headers_size_at = 60;  // within the optional header
constexpr size_t checksum_at = 64;      // within the optional header
constexpr size_t section_header_size = 40;
constexpr size_t section_virtual_size_at = 8;
constexpr size_t section_raw_size_at = 16;
constexpr size_t section_raw_at = 20;
constexpr size_t area_head = offsetof(PayloadArea, image);

struct Section {
    uint64_t raw_at;
    uint64_t raw_size;
    uint64_t virtual_size;
};

// The headers' fields that the patch and the reader use.
struct PeLayout {
    size_t checksum_at;
    uint64_t headers_size;
    std::vector<Section> sections;
};

std::optional<PeLayout> read_pe(std::span<const uint8_t> file)
{
    if (!is_windows_program(file)) {
        return std::nullopt;
    }
    const size_t pe = static_cast<size_t>(read_le(file, new_header_at, 4));
    if (file.size() - pe < coff_header_size) {
        return std::nullopt;
    }
    const size_t optional_size = static_cast<size_t>(read_le(file, pe + optional_header_size_at, 2));
    const size_t count = static_cast<size_t>(read_le(file, pe + section_count_at, 2));
    const size_t optional_at = pe + coff_header_size;
    const size_t table = optional_at + optional_size;
    if (optional_size < checksum_at + 4 || table > file.size() ||
        count > (file.size() - table) / section_header_size) {
        return std::nullopt;
    }
    PeLayout layout{optional_at + checksum_at, read_le(file, optional_at + headers_size_at, 4), {}};
    for (size_t index = 0; index < count; ++index) {
        const size_t header = table + index * section_header_size;
        layout.sections.push_back({read_le(file, header + section_raw_at, 4),
                                   read_le(file, header + section_raw_size_at, 4),
                                   read_le(file, header + section_virtual_size_at, 4)});
    }
    return layout;
}

uint64_t program_end_of(const PeLayout& layout)
{
    uint64_t end = layout.headers_size;
    for (const Section& section : layout.sections) {
        if (section.raw_size != 0) {
            end = std::max(end, section.raw_at + section.raw_size);
        }
    }
    return end;
}

// True when the record at area lies in the raw data of a section, in the
// part that the loader maps from the file.
bool record_in_a_section(const PeLayout& layout, size_t area)
{
    for (const Section& section : layout.sections) {
        uint64_t mapped = section.virtual_size == 0 ? section.raw_size
                                                    : std::min(section.raw_size, section.virtual_size);
        if (section.raw_at <= area && area + area_head <= section.raw_at + mapped) {
            return true;
        }
    }
    return false;
}

[[noreturn]] void refuse(const std::string& why)
{
    throw SealError("Windows stub: " + why);
}

} // namespace

bool is_windows_program(std::span<const uint8_t> file)
{
    if (file.size() < new_header_at + 4 || file[0] != 'M' || file[1] != 'Z') {
        return false;
    }
    const uint64_t new_header = read_le(file, new_header_at, 4);
    if (new_header > file.size() - 4) {
        return false;
    }
    const auto pe = static_cast<size_t>(new_header);
    return file[pe] == 'P' && file[pe + 1] == 'E' && file[pe + 2] == 0 &&
           file[pe + 3] == 0;
}

std::optional<size_t> pe_program_end(std::span<const uint8_t> file)
{
    std::optional<PeLayout> layout = read_pe(file);
    if (!layout) {
        return std::nullopt;
    }
    return static_cast<size_t>(std::min<uint64_t>(program_end_of(*layout), SIZE_MAX));
}

uint32_t pe_checksum(std::span<const uint8_t> file, size_t field)
{
    // Summed in 64 bits and folded at the end: the same as folding the
    // carry after each word.
    uint64_t total = 0;
    const size_t pairs = file.size() / 2;
    for (size_t index = 0; index < pairs; ++index) {
        total += file[2 * index] | uint32_t{file[2 * index + 1]} << 8;
    }
    if (file.size() % 2 != 0) {
        total += file.back();
    }
    for (size_t at = field; at < field + 4 && at < file.size(); ++at) {
        total -= uint64_t{file[at]} << (8 * (at % 2));
    }
    while (total > 0xFFFF) {
        total = (total & 0xFFFF) + (total >> 16);
    }
    return static_cast<uint32_t>(total + file.size());
}

bool pe_looks_whole(std::span<const uint8_t> file)
{
    std::optional<PeLayout> layout = read_pe(file);
    return layout && program_end_of(*layout) <= file.size();
}

bool pe_area_in_place(std::span<const uint8_t> file, size_t area, size_t image_length)
{
    std::optional<PeLayout> layout = read_pe(file);
    if (!layout) {
        return false;
    }
    const uint64_t end = program_end_of(*layout);
    return area + area_head <= end && end <= file.size() && image_length <= file.size() - end &&
           record_in_a_section(*layout, area);
}

PatchedAround patch_pe_stub_around(std::span<const uint8_t> stub, size_t image_size)
{
    std::optional<PeLayout> layout = read_pe(stub);
    if (!layout) {
        refuse("its PE headers are malformed or cut short");
    }
    const size_t area = find_payload_area(stub);
    const uint64_t end = program_end_of(*layout);
    if (end > stub.size()) {
        refuse("the file is " + std::to_string(stub.size()) + " bytes, shorter than the " + std::to_string(end) +
               " its headers give");
    }
    if (end < stub.size()) {
        refuse("the file holds " + std::to_string(stub.size() - end) +
               " bytes after its program, where the image goes");
    }
    if (!pe_area_in_place(stub, area, 0)) {
        refuse("the payload record is not in a section's data");
    }
    PatchedAround around{{stub.begin(), stub.end()}, {}};
    write_le(around.before, area + payload_signature_size, 4, image_size);
    write_le(around.before, layout->checksum_at, 4, 0); // written last, over the whole file
    return around;
}

std::vector<SealedField> pe_sealed_fields(std::span<const uint8_t> file, size_t, size_t)
{
    std::optional<PeLayout> layout = read_pe(file);
    if (!layout) {
        return {};
    }
    return {{layout->checksum_at, 4}};
}

std::optional<FileChecksum> pe_file_checksum(std::span<const uint8_t> file)
{
    std::optional<PeLayout> layout = read_pe(file);
    if (!layout) {
        return std::nullopt;
    }
    return FileChecksum{layout->checksum_at, pe_checksum(file, layout->checksum_at)};
}

size_t pe_image_at(std::span<const uint8_t> file, size_t area)
{
    std::optional<PeLayout> layout = read_pe(file);
    // Headers that do not read put it after the record, where the reader
    // then finds the record out of place.
    return layout ? static_cast<size_t>(std::min<uint64_t>(program_end_of(*layout), SIZE_MAX)) : area + area_head;
}

std::vector<uint8_t> rebuilt_pe_stub(std::vector<uint8_t>, const StubRecord&)
{
    return {};
}
