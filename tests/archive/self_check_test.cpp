#include "archive/self_check.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <utility>

#include "archive/cipher.h"
#include "archive/seal_error.h"
#include "extractor/lh1_decoder.h"
#include "tests/extractor/lh1_test_encoder.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& text)
{
    return {text.begin(), text.end()};
}

std::vector<MemberInput> members()
{
    std::string text;
    // The number wraps at 17, so the text repeats itself every 17 lines.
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
                    const std::vector<MemberInput>& expected, SizeBytes size_bytes = four_size_bytes,
                    unsigned jobs = 1)
{
    std::vector<uint8_t> image = enciphered;
    std::string message;
    try {
        check_sealed_image(image, keyword, expected, size_bytes, {}, jobs);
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
    std::vector<uint8_t> lh0 = build_image(members(), MethodChoice::stored);
    encipher_image(lh0, "key");
    for (unsigned jobs : {1U, 4U}) {
        EXPECT_EQ(refusal(sealed(members(), "key"), "key", members(), four_size_bytes, jobs), "") << jobs;
        EXPECT_EQ(refusal(lh0, "key", members(), four_size_bytes, jobs), "") << jobs;
    }
}

// Told on the calling thread, in the members' order, up to each member's
// whole size, however many threads decode.
TEST(SelfCheck, TellsProgressInTheMembersOrderOnTheCallingThread)
{
    std::vector<MemberInput> inputs = members();
    inputs.push_back({"LARGE.TXT", std::vector<uint8_t>(200000, 'l'), {0, 0x21}});
    std::vector<uint8_t> enciphered = sealed(inputs, "key");
    for (unsigned jobs : {1U, 4U}) {
        std::vector<std::pair<size_t, uint64_t>> told;
        bool elsewhere = false;
        MemberProgress progress = [&, here = std::this_thread::get_id()](size_t member, uint64_t done) {
            elsewhere = elsewhere || std::this_thread::get_id() != here;
            told.emplace_back(member, done);
        };
        std::vector<uint8_t> image = enciphered;
        check_sealed_image(image, "key", inputs, four_size_bytes, progress, jobs);
        EXPECT_FALSE(elsewhere) << jobs;
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end())) << jobs;
        std::vector<std::pair<size_t, uint64_t>> whole;
        for (size_t index = 0; index < told.size(); ++index) {
            if (index + 1 == told.size() || told[index + 1].first != told[index].first) {
                whole.push_back(told[index]);
            }
        }
        std::vector<std::pair<size_t, uint64_t>> sizes = {
            {0, inputs[0].data.size()}, {2, inputs[2].data.size()}, {3, inputs[3].data.size()}};
        EXPECT_EQ(whole, sizes) << jobs;
    }
}

TEST(SelfCheck, RefusesAnImageThatDiffersFromTheInputs)
{
    std::vector<MemberInput> other_data = members();
    other_data[0].data[5] ^= 1;
    std::vector<MemberInput> other_name = members();
    other_name[2].name = "SUB\\RAW.BIM";
    std::vector<MemberInput> one_less = members();
    one_less.pop_back();
    // Two members differ: the first in the image is told, though the later
    // one, smaller, is decoded first on threads of their own.
    std::vector<MemberInput> two_data = other_data;
    two_data[2].data[1] ^= 1;
    std::vector<MemberInput> data_then_name = other_data;
    data_then_name[2].name = "SUB\\RAW.BIM";
    std::vector<MemberInput> name_then_data = members();
    name_then_data[0].name = "TEXT.TXU";
    name_then_data[2].data[1] ^= 1;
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
        const char* told; // what the refusal names, where the case decides it
    };
    const Case cases[] = {
        {"data", image, "key", other_data, "(member 1 header fields)"},
        {"name", image, "key", other_name, "(member 3 header fields)"},
        {"count", image, "key", one_less, "(end byte)"},
        {"keyword", image, "kez", members(), nullptr},
        {"flipped", flipped, "key", members(), nullptr},
        {"cut", cut, "key", members(), nullptr},
        {"two data", image, "key", two_data, "(member 1 header fields)"},
        {"data, then a name", image, "key", data_then_name, "(member 1 header fields)"},
        {"a name, then data", image, "key", name_then_data, "(member 1 header fields)"},
    };
    for (const Case& entry : cases) {
        std::string alone = refusal(entry.image, entry.keyword, entry.expected);
        EXPECT_NE(alone.find("internal error"), std::string::npos) << entry.name;
        if (entry.told != nullptr) {
            EXPECT_NE(alone.find(entry.told), std::string::npos) << entry.name << ": " << alone;
        }
        // Threads of their own tell the same mismatch.
        EXPECT_EQ(refusal(entry.image, entry.keyword, entry.expected, four_size_bytes, 4), alone) << entry.name;
    }
}

// An "-lh1-" member finds window positions 4036..4095 as the "-lh1-"
// members before it left them (the stored ones do not touch it): a first
// match 4095 back reads from 4036. The check decodes each member, on any
// thread, as unseal does after the members before.
TEST(SelfCheck, DecodesAMemberAfterTheWindowTheMembersBeforeLeft)
{
    std::vector<uint8_t> first = bytes_of("the first member's bytes, more of them than the window's end holds");
    std::vector<MemberInput> inputs = {{"FIRST", first, {0, 0x21}},
                                       {"STORED", bytes_of("abc"), {0, 0x21}},
                                       {"SHORT", bytes_of("xy"), {0, 0x21}},
                                       {"AFTER", {'x', 'y', first[2]}, {0, 0x21}}};
    std::vector<PackedMember> packed = {pack_member(inputs[0].data, MethodChoice::lh1),
                                        pack_member(inputs[1].data, MethodChoice::stored),
                                        pack_member(inputs[2].data, MethodChoice::lh1),
                                        {false, lh1_test::encode({lh1_test::match(3, 4095)})}};
    std::vector<uint8_t> image;
    for (size_t index = 0; index < inputs.size(); ++index) {
        std::vector<uint8_t> header = member_header(inputs[index], packed[index]);
        image.insert(image.end(), header.begin(), header.end());
        image.insert(image.end(), packed[index].packed.begin(), packed[index].packed.end());
    }
    image.push_back(0);
    encipher_image(image, "key");
    for (unsigned jobs : {1U, 3U}) {
        EXPECT_EQ(refusal(image, "key", inputs, four_size_bytes, jobs), "") << jobs;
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
