#include "archive/mz_stub.h"

#include <algorithm>
#include <string>

#include "extractor/payload.h"
#include "archive/little_endian.h"
#include "archive/program_identity.h"
#include "archive/seal_error.h"
#include "archive/stub.h"

namespace {

constexpr uint32_t page_size = 512;
constexpr uint32_t paragraph_size = 16;
// The bytes of the area that come before the image itself, so area + area_head is the file offset
// of the first image byte.
constexpr size_t area_head = offsetof(PayloadArea, image);

uint16_t word_at(std::span<const uint8_t> file, size_t at)
{
    return static_cast<uint16_t>(file[at] | file[at + 1] << 8);
}

// Keeps only the low 16 bits of value, so a value that might not fit must be checked before the
// call.
void put_word(std::vector<uint8_t>& file, size_t at, int64_t value)
{
    file[at] = static_cast<uint8_t>(value);
    file[at + 1] = static_cast<uint8_t>(value >> 8);
}

[[noreturn]] void refuse(const std::string& why)
{
    throw SealError("DOS stub: " + why);
}

// Rounds up: 16 bytes take one paragraph, 17 take two.
uint32_t paragraphs(uint32_t bytes)
{
    return (bytes + paragraph_size - 1) / paragraph_size;
}

// Refuses a relocation that would patch a word of the area or past it: DOS
// would change payload bytes, or memory that the file no longer holds.
void check_relocations(std::span<const uint8_t> stub, const MzHeader& header, size_t area)
{
    uint32_t image_start = header.header_paragraphs * paragraph_size;
    for (uint32_t index = 0; index < header.relocations; ++index) {
        // Each entry is an offset word, then a segment word. The table was checked to end before
        // the load image, so these reads stay in the file.
        size_t entry = header.relocation_table + 4 * size_t{index};
        uint32_t offset = word_at(stub, entry);
        uint32_t segment = word_at(stub, entry + 2);
        // The 2 is the size of the patched word. With the image at 32, segment 1 and offset 4, the
        // word covers 52 and 53, so the area may start at 54 but not before.
        if (image_start + segment * paragraph_size + offset + 2 > area) {
            refuse("relocation " + std::to_string(index) + " patches the payload area or what follows it");
        }
    }
}

} // namespace

MzHeader read_mz_header(std::span<const uint8_t> file)
{
    MzHeader header{};
    header.last_page_bytes = word_at(file, 2);
    header.pages = word_at(file, 4);
    header.relocations = word_at(file, 6);
    header.header_paragraphs = word_at(file, 8);
    header.min_extra_paragraphs = word_at(file, 10);
    header.max_extra_paragraphs = word_at(file, 12);
    header.relocation_table = word_at(file, 24);
    return header;
}

uint32_t mz_load_end(const MzHeader& header)
{
    uint32_t end = header.pages * page_size;
    // 3 pages with 100 bytes in the last give 1536 - 412 = 1124; a zero leaves the full 1536.
    if (header.last_page_bytes != 0) {
        end -= page_size - header.last_page_bytes;
    }
    return end;
}

MzPayloadPlace locate_mz_payload_area(std::span<const uint8_t> file)
{
    // Must come before read_mz_header, which does not check the size itself.
    if (file.size() < mz_header_size) {
        refuse("the file is too short for its header");
    }
    MzPayloadPlace place{};
    place.header = read_mz_header(file);
    const MzHeader& header = place.header;
    place.image_start = header.header_paragraphs * paragraph_size;
    place.load_end = mz_load_end(header);
    // With pages 0 and a partly used last page, load_end has already wrapped to a huge number; the
    // refusal here keeps it from being used. The table's place matters only when there are
    // relocations.
    if (header.pages == 0 || header.last_page_bytes >= page_size || place.image_start < mz_header_size ||
        place.image_start > place.load_end ||
        (header.relocations != 0 &&
         (header.relocation_table < mz_header_size ||
          header.relocation_table + 4 * uint32_t{header.relocations} > place.image_start))) {
        refuse("the MZ header is malformed");
    }
    if (file.size() < place.load_end) {
        refuse("the file is " + std::to_string(file.size()) + " bytes, shorter than the " +
               std::to_string(place.load_end) + " its header gives");
    }
    place.area = find_payload_area(file);
    // The signature is sought in the whole file, so it may turn up in the header or after the load
    // image. Passing this also means the length field read next is inside the file.
    if (place.area < place.image_start || place.area + area_head > place.load_end) {
        refuse("the payload area is not inside the load image");
    }
    // A recorded length above the built capacity means the image was larger than the stub's room,
    // and the room is then that image.
    place.room = std::max(payload_capacity, static_cast<uint32_t>(read_le(file, place.area + offsetof(PayloadArea, length), 4)));
    // The area comes last; what may follow it is the padding to a paragraph.
    size_t area_end = place.area + area_head + place.room;
    auto load_end = file.begin() + static_cast<std::ptrdiff_t>(place.load_end);
    // A load image that ends before the full room is accepted, as in a cut self-extractor. One
    // that ends later may do so by at most 15 zero bytes.
    if (place.load_end > area_end && (place.load_end - area_end >= paragraph_size ||
                                      !std::all_of(file.begin() + static_cast<std::ptrdiff_t>(area_end),
                                                   load_end, [](uint8_t byte) { return byte == 0; }))) {
        refuse("the payload area is not the last thing of the load image");
    }
    return place;
}

std::vector<uint8_t> patch_mz_stub(std::span<const uint8_t> stub, std::span<const uint8_t> image)
{
    MzPayloadPlace place = locate_mz_payload_area(stub);
    const MzHeader& header = place.header;
    uint32_t image_start = place.image_start;
    uint32_t load_end = place.load_end;
    size_t area = place.area;
    if (stub.size() > load_end) {
        refuse("the file holds " + std::to_string(stub.size() - load_end) +
               " bytes after its load image, which a cut self-extractor would lose");
    }
    // The least memory DOS must give the program, in paragraphs: what it loads plus the extra the
    // header demands.
    uint32_t memory = paragraphs(load_end - image_start) + header.min_extra_paragraphs;
    if (image_start + memory * paragraph_size < area + area_head + place.room) {
        refuse("the header does not allocate the whole payload area");
    }
    check_relocations(stub, header, area);

    // The memory ends with the area's room, which an image past the stub's
    // room makes larger, and the file ends after the image.
    uint32_t room = std::max<uint32_t>(payload_capacity, static_cast<uint32_t>(image.size()));
    // If the room stays the same, the last two terms cancel and the total is unchanged. With a
    // total of 500 paragraphs and a new file that loads 120, the minimum extra becomes 380.
    int64_t new_memory = int64_t{memory} - paragraphs(area_head + place.room) + paragraphs(area_head + room);
    uint32_t new_end = static_cast<uint32_t>(area + area_head + image.size());
    int64_t min_extra = new_memory - paragraphs(new_end - image_start);
    // Also keeps the clamp below valid, since its lower bound must not exceed 0xFFFF.
    if (min_extra < 0 || min_extra > 0xFFFF) {
        refuse("the minimum allocation would not fit its header field");
    }
    int64_t max_extra = header.max_extra_paragraphs;
    // 0xFFFF asks for all the memory there is and is kept. Another maximum moves by as much as the
    // minimum: when that goes from 10 to 40, 50 becomes 80.
    if (max_extra != 0xFFFF) {
        max_extra = std::clamp<int64_t>(max_extra + min_extra - header.min_extra_paragraphs, min_extra, 0xFFFF);
    }

    // Takes the stub up to the new end; when a large image makes the file longer, the added bytes
    // start as zeros.
    std::vector<uint8_t> result(new_end, 0);
    std::copy_n(stub.begin(), std::min<size_t>(stub.size(), new_end), result.begin());
    write_image(result, area, image);
    // These two fields must give new_end back through mz_load_end: 1124 becomes 100 bytes in the
    // last of 3 pages, and an exact multiple of 512 stores 0.
    put_word(result, 2, new_end % page_size);
    put_word(result, 4, (new_end + page_size - 1) / page_size);
    put_word(result, 10, min_extra);
    put_word(result, 12, max_extra);
    return result;
}

bool mz_area_in_place(std::span<const uint8_t> file, size_t area_offset, size_t image_length)
{
    MzPayloadPlace place{};
    try {
        place = locate_mz_payload_area(file);
    } catch (const SealError&) {
        return false;
    }
    size_t image_end = area_offset + area_head + image_length;
    size_t area_end = area_offset + area_head + place.room;
    // An end between the image's end and the full room's end fits neither a cut file nor a whole
    // area, though locate_mz_payload_area lets it pass.
    return place.area == area_offset && (place.load_end == image_end || place.load_end >= area_end);
}

bool is_dos_program(std::span<const uint8_t> file)
{
    // A Windows (PE) program starts as an MZ one too: its MZ header's word
    // at 0x3C points to a "PE\0\0" signature.
    constexpr size_t new_header_at = 0x3C;
    if (file.size() < new_header_at + 4) {
        return true;
    }
    uint64_t new_header = read_le(file, new_header_at, 4);
    return new_header > file.size() - 4 || !std::equal(file.begin() + static_cast<std::ptrdiff_t>(new_header),
                                                       file.begin() + static_cast<std::ptrdiff_t>(new_header + 4),
                                                       std::begin("PE\0"));
}

bool mz_looks_whole(std::span<const uint8_t> file)
{
    if (file.size() < mz_header_size) {
        return false;
    }
    MzHeader header = read_mz_header(file);
    uint32_t load_end = mz_load_end(header);
    return header.pages != 0 && header.last_page_bytes < 512 && load_end <= file.size() &&
           header.header_paragraphs * uint32_t{16} >= mz_header_size &&
           header.header_paragraphs * uint32_t{16} <= load_end;
}

PatchedAround patch_mz_stub_around(std::span<const uint8_t> stub, size_t image_size)
{
    // A DOS image is small: patched in with zeros for its bytes.
    std::vector<uint8_t> made = patch_mz_stub(stub, std::vector<uint8_t>(image_size));
    auto image = made.begin() + static_cast<std::ptrdiff_t>(find_payload_area(made) + area_head);
    return {{made.begin(), image}, {image + static_cast<std::ptrdiff_t>(image_size), made.end()}};
}

std::vector<SealedField> mz_sealed_fields(std::span<const uint8_t> file, size_t, size_t)
{
    // The last page's bytes and the page count, then the minimum and
    // maximum allocation.
    if (file.size() < mz_header_size) {
        return {};
    }
    return {{2, 4}, {10, 4}};
}

void mz_record_values(std::span<const uint8_t> stub, StubRecord& record)
{
    MzHeader header = read_mz_header(stub);
    record.load_end = mz_load_end(header);
    record.min_extra_paragraphs = header.min_extra_paragraphs;
    record.max_extra_paragraphs = header.max_extra_paragraphs;
}

std::vector<uint8_t> rebuilt_mz_stub(std::vector<uint8_t> part, const StubRecord& record)
{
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
