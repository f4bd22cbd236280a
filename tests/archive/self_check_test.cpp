#include "archive/self_check.h"

#include <gtest/gtest.h>
#include <string>

#include "archive/cipher.h"
#include "archive/seal_error.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& text)
{
    return {text.begin(), text.end()};
}

std::vector<MemberInput> members()
{
    std::string text;
    for (int line = 0; line < 300; ++line) {
        text += "line " + std::to_string(line % 17) + " of the sample text\n";
    }
    return {{"TEXT.TXT", bytes_of(text), {0x1000, 0x2000}},
            {"EMPTY", {}, {0, 0x21}},
            {"SUB\\RAW.BIN", {0, 1, 2, 255}, {0, 0x21}}};
}

// The check deciphers the image in place: passed or refused, it leaves it
// enciphered as it was.
std::string refusal(const std::vector<uint8_t>& enciphered, const std::string& keyword,
                    const std::vector<MemberInput>& expected, SizeBytes size_bytes = four_size_bytes)
{
    std::vector<uint8_t> image = enciphered;
    std::string message;
    try {
        check_sealed_image(image, keyword, expected, size_bytes);
    } catch (const SealError& error) {
        message = error.what();
    }
    EXPECT_TRUE(image == enciphered) << "the image is left other than it was";
    return message;
}

std::vector<uint8_t> sealed(const std::vector<MemberInput>& inputs, const std::string& keyword)
{
    std::vector<uint8_t> image = build_image(inputs, MethodChoice::automatic);
    encipher_image(image, keyword);
    return image;
}

TEST(SelfCheck, PassesAnImageThatReadsBackAsItsInputs)
{
    EXPECT_EQ(refusal(sealed(members(), "key"), "key", members()), "");
    std::vector<uint8_t> lh0 = build_image(members(), MethodChoice::stored);
    encipher_image(lh0, "key");
    EXPECT_EQ(refusal(lh0, "key", members()), "");
}

TEST(SelfCheck, RefusesAnImageThatDiffersFromTheInputs)
{
    std::vector<MemberInput> other_data = members();
    other_data[0].data[5] ^= 1;
    std::vector<MemberInput> other_name = members();
    other_name[2].name = "SUB\\RAW.BIM";
    std::vector<MemberInput> one_less = members();
    one_less.pop_back();
    std::vector<uint8_t> image = sealed(members(), "key");
    std::vector<uint8_t> flipped = image;
    flipped[40] ^= 0x10;
    std::vector<uint8_t> cut = image;
    cut.pop_back();

    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        std::string keyword;
        std::vector<MemberInput> expected;
    };
    const Case cases[] = {
        {"data", image, "key", other_data},     {"name", image, "key", other_name},
        {"count", image, "key", one_less},      {"keyword", image, "kez", members()},
        {"flipped", flipped, "key", members()}, {"cut", cut, "key", members()},
    };
    for (const Case& entry : cases) {
        EXPECT_NE(refusal(entry.image, entry.keyword, entry.expected).find("internal error"),
                  std::string::npos)
            << entry.name;
    }
}

// A member of 2^24 bytes has a fourth size byte: what an unseal that reads
// four bytes reads back, and a mismatch where the unseal drops it.
TEST(SelfCheck, ReadsTheSizesAsTheTargetsUnsealDoes)
{
    std::vector<MemberInput> big = {{"BIG.BIN", std::vector<uint8_t>(size_t{1} << 24, 'b'), {0, 0x21}}};
    std::vector<uint8_t> image = build_image(big, MethodChoice::stored, largest_image);
    encipher_image(image, "key");
    EXPECT_EQ(refusal(image, "key", big, four_size_bytes), "");
    EXPECT_NE(refusal(image, "key", big, three_size_bytes).find("internal error"), std::string::npos);
}

} // namespace
