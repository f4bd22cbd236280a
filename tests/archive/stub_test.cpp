#include "archive/stub.h"

#include <algorithm>
#include <cstddef>
#include <gtest/gtest.h>
#include <string>

#include "extractor/payload.h"
#include "archive/seal_error.h"

namespace {

// A stand-in executable: some code bytes, a payload area holding an old
// image, some bytes after it.
std::vector<uint8_t> fake_stub()
{
    // The fillers 0xCC, 0x77 and 0xDD differ from each other and from zero, so a write outside the
    // area, or a leftover of the old image, shows up in the comparisons.
    std::vector<uint8_t> stub(1000, 0xCC);
    stub.insert(stub.end(), payload_signature, payload_signature + payload_signature_size);
    // The old length is 3, least significant byte first.
    stub.insert(stub.end(), {3, 0, 0, 0});
    std::vector<uint8_t> room(payload_capacity, 0x77);
    stub.insert(stub.end(), room.begin(), room.end());
    stub.insert(stub.end(), 500, 0xDD);
    return stub;
}

// Gives an empty string when patch_stub accepts the stub. An exception other than SealError passes
// through and fails the test.
std::string refusal(const std::vector<uint8_t>& stub)
{
    try {
        patch_stub(stub, std::vector<uint8_t>{1, 2, 3});
    } catch (const SealError& error) {
        return error.what();
    }
    return "";
}

TEST(PatchStub, PutsImageAndLengthIntoTheAreaAndZeroesTheRest)
{
    std::vector<uint8_t> stub = fake_stub();
    std::vector<uint8_t> image = {0x10, 0x20, 0x30, 0x40, 0x50};
    std::vector<uint8_t> patched = patch_stub(stub, image);
    ASSERT_EQ(patched.size(), stub.size());

    size_t area = 1000;
    size_t length_at = area + offsetof(PayloadArea, length);
    size_t image_at = area + offsetof(PayloadArea, image);
    // This range runs up to the length field, so it takes in the signature too: patching must
    // leave it in place.
    EXPECT_TRUE(
        std::equal(patched.begin(), patched.begin() + static_cast<std::ptrdiff_t>(length_at), stub.begin()));
    EXPECT_EQ(std::vector<uint8_t>(patched.begin() + static_cast<std::ptrdiff_t>(length_at),
                                   patched.begin() + static_cast<std::ptrdiff_t>(image_at)),
              (std::vector<uint8_t>{5, 0, 0, 0}));
    auto room = patched.begin() + static_cast<std::ptrdiff_t>(image_at);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), room));
    EXPECT_TRUE(std::all_of(room + 5, room + payload_capacity, [](uint8_t byte) { return byte == 0; }));
    EXPECT_TRUE(std::equal(room + payload_capacity, patched.end(), stub.end() - 500));
}

TEST(PatchStub, WritesALengthOfMoreThanOneByte)
{
    std::vector<uint8_t> image(65535, 0xEE);
    std::vector<uint8_t> patched = patch_stub(fake_stub(), image);
    size_t length_at = 1000 + offsetof(PayloadArea, length);
    EXPECT_EQ(patched[length_at], 0xFF);
    EXPECT_EQ(patched[length_at + 1], 0xFF);
    EXPECT_EQ(patched[length_at + 2], 0);
}

TEST(PatchStub, RefusesAFileWithoutExactlyOneCompleteArea)
{
    std::vector<uint8_t> none(70000, 0xCC);
    EXPECT_EQ(refusal(none), "not an unseal stub");

    // A bare second signature is enough for a refusal, although no complete area follows it.
    std::vector<uint8_t> twice = fake_stub();
    twice.insert(twice.end(), payload_signature, payload_signature + payload_signature_size);
    EXPECT_EQ(refusal(twice), "not an unseal stub");

    // One byte short of a complete area is refused, while below a file that ends exactly with the
    // area is accepted.
    std::vector<uint8_t> cut = fake_stub();
    cut.resize(1000 + sizeof(PayloadArea) - 1);
    EXPECT_EQ(refusal(cut), "not an unseal stub");

    std::vector<uint8_t> whole = fake_stub();
    whole.resize(1000 + sizeof(PayloadArea));
    EXPECT_EQ(refusal(whole), "");
}

// The signature is found wherever it lies, whatever near-misses come first,
// and only when it is whole and starts at or after from.
TEST(FindSignature, FindsOnlyAWholeSignatureAtOrAfterTheStart)
{
    const std::vector<uint8_t> signature(payload_signature, payload_signature + payload_signature_size);
    const std::vector<uint8_t> false_start = {0x7F, 'U', 'N', 'S', 0x7F, 0x7F};
    struct Case {
        std::vector<uint8_t> before;
        bool whole;
        size_t from;
        size_t expected; // SIZE_MAX: not found, the size of the bytes
    };
    const Case cases[] = {
        {{}, true, 0, 0},
        {{0, 0, 0}, true, 0, 3},
        {false_start, true, 0, false_start.size()},
        {{0, 0, 0}, true, 3, 3},
        {{0, 0, 0}, true, 4, SIZE_MAX},
        {{0, 0, 0}, true, 100, SIZE_MAX},
        {false_start, false, 0, SIZE_MAX},
        {{}, false, 0, SIZE_MAX},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.before;
        bytes.insert(bytes.end(), signature.begin(), signature.end() - (c.whole ? 0 : 1));
        size_t expected = c.expected == SIZE_MAX ? bytes.size() : c.expected;
        EXPECT_EQ(find_signature(bytes, c.from), expected) << c.before.size() << " before, from " << c.from;
    }
}

} // namespace
