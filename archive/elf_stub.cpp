#include "archive/elf_stub.h"

#include <algorithm>
#include <vector>

#include "extractor/payload.h"
#include "archive/little_endian.h"
#include "archive/stub_kind.h"

namespace {

// Where the fields of a 64-bit ELF header and program header lie.
constexpr size_t elf_header_size = 64;
constexpr size_t class_at = 4;
constexpr size_t data_at = 5;
constexpr size_t program_headers_at = 0x20;
constexpr size_t section_headers_at = 0x28;
constexpr size_t program_header_size_at = 0x36;
constexpr size_t program_header_count_at = 0x38;
constexpr size_t section_header_count_at = 0x3C;
constexpr size_t section_name_index_at = 0x3E;
constexpr size_t program_header_size = 56;
constexpr size_t segment_type_at = 0;
constexpr size_t segment_flags_at = 4;
constexpr size_t segment_offset_at = 8;
constexpr size_t segment_address_at = 16;
constexpr size_t segment_file_size_at = 32;
constexpr size_t segment_memory_size_at = 40;
constexpr uint32_t loadable_segment = 1;
constexpr uint32_t writable_segment = 2; // a flag

struct Segment {
    size_t header_at; // where its program header lies in the file
    uint32_t type;
    uint64_t offset;
    uint64_t file_size;
    uint64_t memory_size;
    uint64_t address;
};

Segment segment_at(std::span<const uint8_t> program, size_t header_at)
{
    return {header_at, static_cast<uint32_t>(read_le(program, header_at + segment_type_at, 4)),
            read_le(program, header_at + segment_offset_at, 8),
            read_le(program, header_at + segment_file_size_at, 8),
            read_le(program, header_at + segment_memory_size_at, 8),
            read_le(program, header_at + segment_address_at, 8)};
}

// The program header of the loadable segment whose file part ends with the
// whole area, when nothing else of the file's contents lies from the area on;
// 0 otherwise.
size_t segment_ending_with_area(std::span<const uint8_t> program, size_t area_offset)
{
    uint64_t table = read_le(program, program_headers_at, 8);
    uint64_t count = read_le(program, program_header_count_at, 2);
    if (read_le(program, program_header_size_at, 2) != program_header_size || table < elf_header_size ||
        table > area_offset || count > (area_offset - table) / program_header_size) {
        return 0;
    }
    uint64_t area_end = area_offset + sizeof(PayloadArea);
    size_t found = 0;
    for (uint64_t index = 0; index < count; ++index) {
        Segment segment = segment_at(program, static_cast<size_t>(table + index * program_header_size));
        if (segment.file_size == 0) {
            continue;
        }
        bool ends_with_area = segment.type == loadable_segment && segment.offset <= area_offset &&
                              segment.file_size <= area_end &&
                              segment.offset == area_end - segment.file_size &&
                              segment.memory_size >= segment.file_size;
        if (ends_with_area && found == 0) {
            found = segment.header_at;
        } else if (segment.offset > area_offset || segment.file_size > area_offset - segment.offset) {
            return 0; // another segment keeps bytes from the area on
        }
    }
    return found;
}

} // namespace

bool elf_area_has_own_segment(std::span<const uint8_t> program, size_t area_offset)
{
    if (!is_elf_stub(program) || program.size() < elf_header_size || program[class_at] != 2 ||
        program[data_at] != 1 || area_offset < elf_header_size) {
        return false;
    }
    size_t header_at = segment_ending_with_area(program, area_offset);
    return header_at != 0 && read_le(program, header_at + segment_offset_at, 8) == area_offset;
}

bool is_elf_stub(std::span<const uint8_t> program)
{
    return program.size() >= 4 && program[0] == 0x7F && program[1] == 'E' && program[2] == 'L' &&
           program[3] == 'F';
}

void cut_elf_after_image(std::vector<uint8_t>& program, size_t area_offset, size_t image_length)
{
    if (size_t cut = cut_elf_fields(program, program.size(), area_offset, image_length); cut != 0) {
        program.resize(cut);
    }
}

size_t cut_elf_fields(std::vector<uint8_t>& program, size_t program_size, size_t area_offset, size_t image_length)
{
    if (program.size() < elf_header_size || program[class_at] != 2 || program[data_at] != 1 ||
        area_offset < elf_header_size || image_length > largest_image || program.size() < area_offset ||
        program_size - area_offset < sizeof(PayloadArea)) {
        return 0;
    }
    uint64_t sections = read_le(program, section_headers_at, 8);
    if (sections != 0 && sections < area_offset + sizeof(PayloadArea)) {
        return 0;
    }
    size_t header_at = segment_ending_with_area(program, area_offset);
    if (header_at == 0) {
        return 0;
    }
    size_t cut = area_offset + offsetof(PayloadArea, image) + image_length;
    Segment segment = segment_at(program, header_at);
    write_le(program, header_at + segment_file_size_at, 8, cut - segment.offset);
    // A segment of the area's own ends in memory where it ends in the file:
    // the program's memory holds the image and nothing more, and the loader
    // has no page past the file part to clear, which a file cut short
    // would fail.
    if (segment.offset == area_offset) {
        write_le(program, header_at + segment_memory_size_at, 8, cut - segment.offset);
    }
    write_le(program, section_headers_at, 8, 0);
    write_le(program, section_header_count_at, 2, 0);
    write_le(program, section_name_index_at, 2, 0);
    return cut;
}

bool elf_area_in_place(std::span<const uint8_t> program, size_t area_offset, size_t image_length)
{
    if (!is_elf_stub(program) || program.size() < elf_header_size || program[class_at] != 2 ||
        program[data_at] != 1 || read_le(program, program_header_size_at, 2) != program_header_size) {
        return false;
    }
    uint64_t table = read_le(program, program_headers_at, 8);
    uint64_t count = read_le(program, program_header_count_at, 2);
    if (table > program.size() || count > (program.size() - table) / program_header_size) {
        return false;
    }
    uint64_t image_end = area_offset + offsetof(PayloadArea, image) + image_length;
    uint64_t area_end = area_offset + sizeof(PayloadArea);
    // unseal reads its area either from its one writable segment, whose
    // file part ends with it, or from a segment of the area's own that
    // follows, in the file and in memory, its one other writable segment
    // (its data). No other writable segment may be there, so that no second
    // one could end with an area that the program never reads.
    std::vector<Segment> writable;
    for (uint64_t index = 0; index < count; ++index) {
        size_t header_at = static_cast<size_t>(table + index * program_header_size);
        Segment segment = segment_at(program, header_at);
        uint64_t flags = read_le(program, header_at + segment_flags_at, 4);
        if (segment.type == loadable_segment && (flags & writable_segment) != 0) {
            writable.push_back(segment);
        }
    }
    if (writable.empty() || writable.size() > 2) {
        return false;
    }
    const Segment& holder = writable.back();
    if (holder.offset > area_offset || holder.file_size > program.size() - holder.offset) {
        return false;
    }
    uint64_t end = holder.offset + holder.file_size;
    if ((end != image_end && end != area_end) || holder.memory_size < end - holder.offset) {
        return false;
    }
    if (writable.size() == 1) {
        return true;
    }
    const Segment& data = writable.front();
    return holder.offset == area_offset && data.offset + data.file_size <= area_offset &&
           data.address + data.memory_size <= holder.address;
}

PatchedAround patch_elf_stub_around(std::span<const uint8_t> stub, size_t image_size)
{
    // The room's zeros and the section headers after the image are built
    // only for a stub that sealing does not cut after it.
    size_t after_size = 0;
    PatchedAround around{patch_area_before(stub, image_size, elf_area_has_own_segment, after_size), {}};
    const size_t room_start = around.before.size();
    const size_t area = room_start - offsetof(PayloadArea, image);
    if (cut_elf_fields(around.before, room_start + image_size + after_size, area, image_size) == 0) {
        around.after = patch_area_after(stub, area, image_size);
    }
    return around;
}

namespace {

// The header's section header offset, then its section count and the index
// of the section names: sealing clears them where it cuts.
constexpr SealedField header_fields[] = {{section_headers_at, 8}, {section_header_count_at, 4}};

bool is_elf64(std::span<const uint8_t> file)
{
    return is_elf_stub(file) && file.size() >= elf_header_size && file[class_at] == 2 && file[data_at] == 1;
}

// Where the file size of the loadable segment that holds the byte at area
// is written, within the first limit bytes of file; 0 when there is none.
// In a program part, whose field is cleared, it is the loadable segment
// from area's side of the file with no file size.
size_t area_segment_size_field(std::span<const uint8_t> file, size_t area, size_t limit, bool cleared = false)
{
    uint64_t table = read_le(file, program_headers_at, 8);
    uint64_t count = read_le(file, program_header_count_at, 2);
    if (table < elf_header_size || table > limit || count > (limit - table) / program_header_size) {
        return 0;
    }
    for (uint64_t index = 0; index < count; ++index) {
        size_t header = static_cast<size_t>(table + index * program_header_size);
        uint64_t offset = read_le(file, header + segment_offset_at, 8);
        uint64_t size = read_le(file, header + segment_file_size_at, 8);
        bool holds_area = cleared ? size == 0 : size > area - offset;
        if (read_le(file, header, 4) == loadable_segment && offset <= area && holds_area) {
            return header + segment_file_size_at;
        }
    }
    return 0;
}

} // namespace

std::vector<SealedField> elf_sealed_fields(std::span<const uint8_t> file, size_t area, size_t limit)
{
    if (!is_elf64(file)) {
        return {};
    }
    std::vector<SealedField> fields(std::begin(header_fields), std::end(header_fields));
    size_t segment_size = area_segment_size_field(file, area, std::min(limit, file.size()));
    if (segment_size != 0) {
        fields.push_back({segment_size, 8});
        // The area's own segment ends in memory where its file part ends.
        if (read_le(file, segment_size - segment_file_size_at + segment_offset_at, 8) == area) {
            fields.push_back({segment_size + 8, 8});
        }
    }
    return fields;
}

std::vector<uint8_t> rebuilt_elf_stub(std::vector<uint8_t> part, const StubRecord&)
{
    size_t area = part.size() - payload_signature_size;
    size_t segment_size = is_elf64(part) ? area_segment_size_field(part, area, part.size(), true) : 0;
    if (segment_size == 0) {
        return {};
    }
    uint64_t offset = read_le(part, segment_size - segment_file_size_at + segment_offset_at, 8);
    write_le(part, segment_size, 8, area + sizeof(PayloadArea) - offset);
    if (offset == area) {
        write_le(part, segment_size + 8, 8, sizeof(PayloadArea)); // its memory size
    }
    part.resize(area + sizeof(PayloadArea), 0);
    return part;
}
