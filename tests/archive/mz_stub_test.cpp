#include "archive/mz_stub.h"

#include <algorithm>
#include <cstddef>
#include <gtest/gtest.h>
#include <string>

#include "extractor/payload.h"
#include "archive/seal_error.h"
#include "archive/reader.h"
#include "archive/stub.h"

namespace {

constexpr size_t area_head = offsetof(PayloadArea, image);

struct StubShape {
    size_t header_bytes = 32;
    size_t near_bytes = 4000; // code and data before the area
    uint16_t min_extra = 0;
    uint16_t max_extra = 1;
    std::vector<std::pair<uint16_t, uint16_t>> relocations; // offset, segment
};

size_t area_offset(const StubShape& shape)
{
    return shape.header_bytes + shape.near_bytes;
}

void put_word(std::vector<uint8_t>& file, size_t at, size_t value)
{
    file[at] = static_cast<uint8_t>(value);
    file[at + 1] = static_cast<uint8_t>(value >> 8);
}

void set_file_size(std::vector<uint8_t>& file, size_t size)
{
    put_word(file, 2, size % 512);
    put_word(file, 4, (size + 511) / 512);
}

// A DOS unseal laid out as its build does: a 32-byte header, code and data,
// then the payload area, which ends the load image and the file; here with
// the whole room, which the build cuts as seal does.
std::vector<uint8_t> dos_stub(const StubShape& shape)
{
    uint8_t header[64] = {'M', 'Z'};
    auto put = [&header](size_t at, size_t value) {
        header[at] = static_cast<uint8_t>(value);
        header[at + 1] = static_cast<uint8_t>(value >> 8);
    };
    put(6, shape.relocations.size());
    put(8, shape.header_bytes / 16);
    put(10, shape.min_extra);
    put(12, shape.max_extra);
    put(24, 0x1C);
    for (size_t index = 0; index < shape.relocations.size(); ++index) {
        put(0x1C + 4 * index, shape.relocations[index].first);
        put(0x1C + 4 * index + 2, shape.relocations[index].second);
    }
    std::vector<uint8_t> file(header, header + shape.header_bytes);
    for (size_t index = 0; index < shape.near_bytes; ++index) {
        file.push_back(static_cast<uint8_t>(index * 7));
    }
    file.insert(file.end(), payload_signature, payload_signature + payload_signature_size);
    file.insert(file.end(), {0, 0, 0, 0});
    file.resize(file.size() + payload_capacity, 0);
    set_file_size(file, file.size());
    return file;
}

uint16_t word_at(const std::vector<uint8_t>& file, size_t at)
{
    return static_cast<uint16_t>(file[at] | file[at + 1] << 8);
}

// Paragraphs of load image plus the minimum extra: what DOS gives the program.
size_t memory_paragraphs(const std::vector<uint8_t>& file)
{
    MzHeader header = read_mz_header(file);
    return (mz_load_end(header) - 16U * header.header_paragraphs + 15) / 16 + header.min_extra_paragraphs;
}

std::vector<uint8_t> image_of(size_t size)
{
    std::vector<uint8_t> image(size);
    for (size_t index = 0; index < size; ++index) {
        image[index] = static_cast<uint8_t>(index * 13 + 5);
    }
    return image;
}

std::string refusal(const std::vector<uint8_t>& stub, size_t image_size = 100)
{
    try {
        patch_mz_stub(stub, image_of(image_size));
    } catch (const SealError& error) {
        return error.what();
    }
    return "";
}

TEST(PatchMzStub, CutsTheFileAfterTheImageAndAllocatesTheRestAtLoadTime)
{
    struct Case {
        size_t image_size;
        size_t near_bytes;
    };
    // Images ending on and beside paragraph and page boundaries; the whole
    // room; images past it, which widen the area's memory.
    const Case cases[] = {{1, 4000},   {15, 4000},  {16, 4000},    {17, 4000},     {100, 4000},
                          {460, 4000}, {461, 4000}, {462, 4000},   {30000, 4000},  {65535, 4000},
                          {1, 0},      {512, 0},    {65535, 480},  {0, 4000},      {65536, 4000},
                          {65548, 0},  {65549, 0},  {300000, 480}, {524288, 4000}};
    for (const Case& entry : cases) {
        StubShape shape;
        shape.near_bytes = entry.near_bytes;
        std::vector<uint8_t> stub = dos_stub(shape);
        std::vector<uint8_t> image = image_of(entry.image_size);
        std::vector<uint8_t> patched = patch_mz_stub(stub, image);
        SCOPED_TRACE("image " + std::to_string(entry.image_size) + ", near " +
                     std::to_string(entry.near_bytes));

        size_t area = area_offset(shape);
        size_t end = area + area_head + entry.image_size;
        ASSERT_EQ(patched.size(), end);
        EXPECT_EQ(mz_load_end(read_mz_header(patched)), end);
        EXPECT_EQ(word_at(patched, 2), end % 512);
        EXPECT_EQ(word_at(patched, 4), (end + 511) / 512);
        size_t room = std::max<size_t>(entry.image_size, payload_capacity);
        size_t memory = memory_paragraphs(stub) + (area_head + room + 15) / 16 - (area_head + payload_capacity + 15) / 16;
        size_t min_extra = memory - (end - shape.header_bytes + 15) / 16;
        EXPECT_EQ(word_at(patched, 10), min_extra);
        EXPECT_EQ(word_at(patched, 12), shape.max_extra + min_extra - shape.min_extra);
        EXPECT_EQ(memory_paragraphs(patched), memory);

        // Everything but the sizes in the header, and the area's head up to
        // the length, stays; the length and the image follow.
        EXPECT_TRUE(std::equal(stub.begin() + 14, stub.begin() + static_cast<std::ptrdiff_t>(area + 16),
                               patched.begin() + 14));
        EXPECT_EQ(std::vector<uint8_t>(patched.begin() + static_cast<std::ptrdiff_t>(area + 16),
                                       patched.begin() + static_cast<std::ptrdiff_t>(area + 20)),
                  (std::vector<uint8_t>{static_cast<uint8_t>(entry.image_size),
                                        static_cast<uint8_t>(entry.image_size >> 8),
                                        static_cast<uint8_t>(entry.image_size >> 16), 0}));
        EXPECT_TRUE(std::equal(image.begin(), image.end(),
                               patched.begin() + static_cast<std::ptrdiff_t>(area + area_head)));
    }
}

TEST(PatchMzStub, PatchedAgainGivesWhatTheOriginalStubGives)
{
    std::vector<uint8_t> stub = dos_stub({});
    for (size_t first : {size_t{10}, size_t{5000}, size_t{65535}, size_t{200000}}) {
        std::vector<uint8_t> sealed = patch_mz_stub(stub, image_of(first));
        for (size_t second : {size_t{1}, size_t{4999}, size_t{40000}, size_t{65535}, size_t{70000}, size_t{300000}}) {
            EXPECT_EQ(patch_mz_stub(sealed, image_of(second)), patch_mz_stub(stub, image_of(second)))
                << first << " then " << second;
        }
    }
}

TEST(PatchMzStub, KeepsAnUnlimitedMaximumAndAPaddingAfterTheArea)
{
    StubShape shape;
    shape.max_extra = 0xFFFF;
    EXPECT_EQ(word_at(patch_mz_stub(dos_stub(shape), image_of(10)), 12), 0xFFFF);

    std::vector<uint8_t> padded = dos_stub({});
    padded.resize(padded.size() + 13, 0);
    set_file_size(padded, padded.size());
    std::vector<uint8_t> patched = patch_mz_stub(padded, image_of(10));
    EXPECT_EQ(memory_paragraphs(patched), memory_paragraphs(padded));
}

TEST(PatchMzStub, RefusesStubsItCannotCutSafely)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> stub;
        const char* refusal_part;
    };
    std::vector<Case> cases;
    auto add = [&cases](const char* what, std::vector<uint8_t> stub, const char* refusal_part) {
        cases.push_back({what, std::move(stub), refusal_part});
    };
    std::vector<uint8_t> stub = dos_stub({});
    size_t area = area_offset({});

    add("shorter than a header", std::vector<uint8_t>(stub.begin(), stub.begin() + 20), "too short");
    std::vector<uint8_t> changed = stub;
    put_word(changed, 8, 0);
    add("no header paragraphs", changed, "malformed");
    changed = stub;
    put_word(changed, 2, 512);
    add("last page over 511 bytes", changed, "malformed");
    changed = stub;
    put_word(changed, 6, 2);
    put_word(changed, 24, 0x1C);
    add("relocation table past the header", changed, "malformed");
    changed = stub;
    changed.resize(changed.size() - 1);
    add("truncated", changed, "shorter than");
    changed = stub;
    changed.push_back(0);
    add("data after the load image", changed, "1 bytes after its load image");
    changed = stub;
    changed.resize(changed.size() + 20, 0);
    set_file_size(changed, changed.size());
    add("more than a padding after the area", changed, "not the last thing");
    changed = stub;
    changed.resize(changed.size() + 2, 0);
    changed.back() = 1;
    set_file_size(changed, changed.size());
    add("data after the area", changed, "not the last thing");
    changed = stub;
    set_file_size(changed, area + 18);
    changed.resize(area + 18);
    add("the area's head cut", changed, "not inside the load image");
    StubShape long_header;
    long_header.header_bytes = 64;
    std::vector<uint8_t> in_header = dos_stub(long_header);
    std::copy(payload_signature, payload_signature + payload_signature_size, in_header.begin() + 40);
    std::fill_n(in_header.begin() + static_cast<std::ptrdiff_t>(area_offset(long_header)), 16, uint8_t{0});
    add("the signature in the header", in_header, "not inside the load image");

    StubShape relocated;
    relocated.header_bytes = 48;
    relocated.relocations = {{0x10, 0}, {static_cast<uint16_t>(relocated.near_bytes - 1), 0}};
    add("a relocation across the area's start", dos_stub(relocated), "relocation 1 patches the payload area");
    relocated.relocations = {{static_cast<uint16_t>(relocated.near_bytes % 16 + 4),
                              static_cast<uint16_t>(relocated.near_bytes / 16 + 100)}};
    add("a relocation inside the room", dos_stub(relocated), "relocation 0 patches the payload area");

    // A file cut already whose header does not ask for the rest of the area.
    std::vector<uint8_t> cut = patch_mz_stub(stub, image_of(100));
    put_word(cut, 10, word_at(cut, 10) - 1);
    add("a cut stub that allocates too little", cut, "does not allocate the whole payload area");
    StubShape greedy;
    greedy.min_extra = 0xFFF0;
    add("a minimum that overflows", dos_stub(greedy), "would not fit its header field");

    for (const Case& entry : cases) {
        std::string message = refusal(entry.stub);
        EXPECT_NE(message.find(entry.refusal_part), std::string::npos) << entry.what << ": " << message;
        EXPECT_EQ(message.rfind("DOS stub: ", 0), 0U) << entry.what << ": " << message;
    }

    StubShape harmless;
    harmless.header_bytes = 48;
    harmless.relocations = {{0x10, 0}, {static_cast<uint16_t>(harmless.near_bytes - 2), 0}};
    EXPECT_EQ(refusal(dos_stub(harmless)), "");
}

TEST(LocateMzPayloadArea, FindsTheAreaAndTheLoadImageOfStubsAndSelfExtractors)
{
    std::vector<uint8_t> stub = dos_stub({});
    std::vector<uint8_t> sealed = patch_mz_stub(stub, image_of(300));
    std::vector<uint8_t> appended = sealed;
    appended.insert(appended.end(), {1, 2, 3});
    for (const std::vector<uint8_t>* file : {&stub, &sealed, &appended}) {
        MzPayloadPlace place = locate_mz_payload_area(*file);
        EXPECT_EQ(place.area, area_offset({}));
        EXPECT_EQ(place.image_start, 32U);
        EXPECT_EQ(place.load_end, file == &stub ? stub.size() : sealed.size());
    }
    // DOS ignores what follows the load image, but a cut would lose it.
    EXPECT_NE(refusal(appended).find("3 bytes after its load image"), std::string::npos);
}

TEST(PatchStub, SendsMzFilesToTheDosPatchAndOthersToTheWholeArea)
{
    const StubKind* dos = stub_kind_for(ArchiveKind::dos_self_extractor);
    std::vector<uint8_t> stub = dos_stub({});
    EXPECT_EQ(stub_kind_of(stub), dos);
    EXPECT_EQ(patch_stub(stub, image_of(50)).size(), area_offset({}) + area_head + 50);

    stub[0] = 0x7F;
    EXPECT_EQ(stub_kind_of(stub), nullptr);
    EXPECT_EQ(patch_stub(stub, image_of(50)).size(), stub.size());
    EXPECT_EQ(stub_kind_of(std::vector<uint8_t>{'M'}), nullptr);
}

} // namespace

namespace {

// A Windows program starts with "MZ" too, its header's doubleword at 0x3C
// pointing to a "PE\0\0" signature: no DOS program, so neither patched as
// one nor read as a DOS self-extractor, whatever its payload area holds.
TEST(PatchStub, AWindowsProgramIsNoDosStub)
{
    struct Case {
        const char* what;
        uint32_t new_header; // the doubleword at 0x3C
        const char* signature; // four bytes put at 0x40
        bool dos;
    };
    const Case cases[] = {
        {"a PE header", 0x40, "PE\0\0", false},
        {"another signature there", 0x40, "PE\0\1", true},
        {"a pointer past the file", 0xFFFFFFF0, "PE\0\0", true},
        {"a pointer to the last bytes", 0, "PE\0\0", true}, // set to the file's size - 2 below
    };
    for (const Case& entry : cases) {
        StubShape shape;
        shape.header_bytes = 64;
        std::vector<uint8_t> stub = dos_stub(shape);
        uint32_t new_header = entry.new_header != 0 ? entry.new_header : static_cast<uint32_t>(stub.size() - 2);
        for (size_t index = 0; index < 4; ++index) {
            stub[0x3C + index] = static_cast<uint8_t>(new_header >> (8 * index));
            stub[0x40 + index] = static_cast<uint8_t>(entry.signature[index]);
        }
        if (!entry.dos) {
            // A Windows stub, whose PE headers here are no more than the
            // signature: refused as one (pe_stub_test.cpp seals real ones).
            EXPECT_EQ(stub_kind_of(stub)->kind, ArchiveKind::windows_self_extractor) << entry.what;
            EXPECT_THROW(patch_stub(stub, image_of(50)), SealError) << entry.what;
            continue;
        }
        std::vector<uint8_t> sealed = patch_stub(stub, image_of(50));
        EXPECT_EQ(sealed.size(), area_offset(shape) + area_head + 50) << entry.what;
        EXPECT_EQ(locate_image(sealed).kind, ArchiveKind::dos_self_extractor) << entry.what;
    }
}

} // namespace
