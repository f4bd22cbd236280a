#include "archive/program_identity.h"

#include <algorithm>

#include "archive/elf_stub.h"
#include "archive/little_endian.h"
#include "archive/mz_stub.h"
#include "archive/seal_error.h"
#include "archive/stub.h"
#include "extractor/member_path.h"
#include "extractor/payload.h"

namespace {

// A field that sealing writes: where it lies and how many bytes it has.
struct Field {
    size_t at;
    size_t size;
};

// The MZ header's last page's bytes and page count, then its minimum and
// maximum allocation.
constexpr Field mz_fields[] = {{2, 4}, {10, 4}};

// The ELF header's section header offset, then its section count and the
// index of the section names.
constexpr Field elf_header_fields[] = {{0x28, 8}, {0x3C, 4}};
constexpr size_t elf_header_size = 64;
constexpr size_t program_headers_at = 0x20;
constexpr size_t program_header_count_at = 0x38;
constexpr size_t program_header_size = 56;
constexpr size_t segment_offset_at = 8;
constexpr size_t segment_file_size_at = 32;
constexpr uint32_t loadable_segment = 1;

constexpr size_t area_head = offsetof(PayloadArea, image);

// Fewer bytes than an ELF header say too little of what the file was.
constexpr size_t cut_stub_minimum = 64;

bool is_elf64(std::span<const uint8_t> file)
{
    return is_elf_stub(file) && file.size() >= elf_header_size && file[4] == 2 && file[5] == 1;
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

// The fields of file that sealing writes, for a payload area at area; the
// ELF program headers are looked for only within the first limit bytes.
std::vector<Field> patched_fields(std::span<const uint8_t> file, size_t area, size_t limit)
{
    std::vector<Field> fields;
    if (is_dos_stub(file) && file.size() >= mz_header_size) {
        fields.assign(std::begin(mz_fields), std::end(mz_fields));
    } else if (is_elf64(file)) {
        fields.assign(std::begin(elf_header_fields), std::end(elf_header_fields));
        size_t segment_size = area_segment_size_field(file, area, std::min(limit, file.size()));
        if (segment_size != 0) {
            fields.push_back({segment_size, 8});
            // The area's own segment ends in memory where its file part ends.
            if (read_le(file, segment_size - segment_file_size_at + segment_offset_at, 8) == area) {
                fields.push_back({segment_size + 8, 8});
            }
        }
    }
    return fields;
}

void clear_fields(std::vector<uint8_t>& bytes, const std::vector<Field>& fields)
{
    for (const Field& field : fields) {
        if (field.at + field.size <= bytes.size()) {
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(field.at), field.size, uint8_t{0});
        }
    }
}

bool same_bytes(std::span<const uint8_t> one, std::span<const uint8_t> other)
{
    return one.size() == other.size() && std::equal(one.begin(), one.end(), other.begin());
}

// Where a stub's payload area lies; nothing for a file that is no stub.
std::optional<size_t> area_of_stub(std::span<const uint8_t> stub)
{
    try {
        return find_payload_area(stub);
    } catch (const SealError&) {
        return std::nullopt;
    }
}

// Whether file holds bytes at offset at.
bool holds_at(std::span<const uint8_t> file, size_t at, std::span<const uint8_t> bytes)
{
    if (at > file.size() || bytes.size() > file.size() - at) {
        return false;
    }
    const uint8_t* there = file.data() + at;
    return there == bytes.data() || std::equal(bytes.begin(), bytes.end(), there);
}

// The size of what sealing image into stub makes, when file starts with
// it (file is that and no more when the size is file's); else 0. Compared
// piece by piece: image may be file's own bytes, of up to 2 GiB.
size_t sealed_start(std::span<const uint8_t> file, std::span<const uint8_t> stub, std::span<const uint8_t> image)
{
    try {
        const PatchedAround made = patch_stub_around(stub, image.size());
        size_t after_at = made.before.size() + image.size();
        bool same = holds_at(file, 0, made.before) && holds_at(file, made.before.size(), image) &&
                    holds_at(file, after_at, made.after);
        return same ? after_at + made.after.size() : 0;
    } catch (const SealError&) {
        return 0;
    }
}

// What a file that starts with sealed bytes of stub's target is; earlier
// is the record of an earlier release's stub.
ProgramMatch match_of(std::span<const uint8_t> file, size_t sealed, bool dos, const StubRecord* earlier)
{
    if (sealed == file.size()) {
        return {true, dos, earlier == nullptr ? nullptr : earlier->made_by, 0, earlier};
    }
    return {false, false, nullptr, sealed};
}

// A stub that seals as the recorded one does: its program part with the
// fields put back, and zeros for the room, which sealing fills or cuts.
std::vector<uint8_t> rebuilt_stub(std::vector<uint8_t> part, const StubRecord& record)
{
    size_t area = part.size() - payload_signature_size;
    if (record.dos) {
        if (part.size() < mz_header_size || record.load_end < part.size() + 4) {
            return {};
        }
        write_le(part, 2, 2, record.load_end % 512);
        write_le(part, 4, 2, (record.load_end + 511) / 512);
        write_le(part, 10, 2, record.min_extra_paragraphs);
        write_le(part, 12, 2, record.max_extra_paragraphs);
        part.resize(record.load_end, 0);
        return part;
    }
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

} // namespace

std::vector<uint8_t> program_part(std::span<const uint8_t> file, size_t area)
{
    size_t end = std::min(file.size(), area + payload_signature_size);
    std::vector<uint8_t> part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(end));
    clear_fields(part, patched_fields(file, area, area));
    return part;
}

StubRecord stub_record(std::span<const uint8_t> stub, const Sha256& part_digest, const char* made_by)
{
    StubRecord record{};
    record.dos = is_dos_stub(stub);
    record.made_by = made_by;
    record.part_digest = part_digest;
    record.member_path_check = member_path_is_safe;
    if (record.dos) {
        MzHeader header = read_mz_header(stub);
        record.load_end = mz_load_end(header);
        record.min_extra_paragraphs = header.min_extra_paragraphs;
        record.max_extra_paragraphs = header.max_extra_paragraphs;
    }
    return record;
}

ProgramMatch match_program(std::span<const uint8_t> file, size_t area, std::span<const uint8_t> image,
                           const KnownStubs& known, const std::optional<Sha256>& part_digest)
{
    std::vector<uint8_t> part = program_part(file, area);
    for (const std::vector<uint8_t>& stub : known.current) {
        std::optional<size_t> stub_area = area_of_stub(stub);
        if (!stub_area || !same_bytes(program_part(stub, *stub_area), part)) {
            continue;
        }
        if (size_t sealed = sealed_start(file, stub, image); sealed != 0) {
            return match_of(file, sealed, is_dos_stub(stub), nullptr);
        }
    }
    if (!part_digest.has_value() || part.size() != area + payload_signature_size) {
        return {false, false, nullptr};
    }
    // Earlier releases read no image past the area's built room.
    if (image.size() > payload_capacity) {
        return {false, false, nullptr};
    }
    for (const StubRecord& record : known.earlier) {
        if (record.part_digest != *part_digest || record.dos != is_dos_stub(file)) {
            continue;
        }
        std::vector<uint8_t> stub = rebuilt_stub(part, record);
        if (size_t sealed = stub.empty() ? 0 : sealed_start(file, stub, image); sealed != 0) {
            return match_of(file, sealed, record.dos, &record);
        }
    }
    return {false, false, nullptr};
}

bool is_cut_stub(std::span<const uint8_t> file, const KnownStubs& known)
{
    if (file.size() < cut_stub_minimum) {
        return false;
    }
    for (const std::vector<uint8_t>& stub : known.current) {
        std::optional<size_t> found = area_of_stub(stub);
        if (!found) {
            continue;
        }
        size_t area = *found;
        // Past the area's head come the image's bytes, which are anyone's.
        size_t compared = std::min(file.size(), area + area_head);
        if (stub.size() < compared) {
            continue;
        }
        std::vector<uint8_t> theirs(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(compared));
        std::vector<uint8_t> ours(stub.begin(), stub.begin() + static_cast<std::ptrdiff_t>(compared));
        std::vector<Field> fields = patched_fields(stub, area, area);
        fields.push_back({area + payload_signature_size, 4}); // the image's length
        clear_fields(theirs, fields);
        clear_fields(ours, fields);
        if (theirs == ours) {
            return true;
        }
    }
    return false;
}
