#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "extractor/lh1_decoder.h"
#include "extractor/payload.h"
#include "tests/extractor/lh1_test_encoder.h"
#include "tests/extractor/payload_fixture.h"

namespace {

using lh1_test::Code;
using lh1_test::literal;
using lh1_test::match;
using Bytes = std::vector<uint8_t>;

// The decoder is a global that outlives a test, so each test starts with a reset; loops over
// several streams repeat it themselves.
class DecodeLh1 : public ::testing::Test {
  protected:
    void SetUp() override { test_payload::reset_decoder(); }
};

Bytes text(const std::string& s)
{
    return {s.begin(), s.end()};
}

Bytes repeated(size_t count, uint8_t byte)
{
    return Bytes(count, byte);
}

// The standard fixes the numbers std::mt19937 gives for a seed, so these bytes are the same on
// every run and library.
Bytes random_bytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    return bytes;
}

std::vector<Code> literals(const Bytes& bytes)
{
    std::vector<Code> codes;
    for (uint8_t b : bytes) {
        codes.push_back(literal(b));
    }
    return codes;
}

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The size of expected is also the size asked of the decoder: the symbols are 256 literals and 58
// match lengths, with none left to mark an end.
struct StreamCase {
    const char* what;
    std::vector<Code> codes;
    Bytes expected;
};

TEST_F(DecodeLh1, DecodesLiteralsAndMatches)
{
    Bytes all_bytes(256);
    for (int i = 0; i < 256; ++i) {
        all_bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    Bytes full_window = random_bytes(4100, 1);
    std::vector<Code> after_full_window = literals(full_window);
    after_full_window.push_back(match(5, 4095));

    const StreamCase cases[] = {
        {"every literal", literals(all_bytes), all_bytes},
        {"symbol 256 is a match of 3", {literal('a'), match(3, 0)}, text("aaaa")},
        {"symbol 313 is a match of 60", {literal('b'), match(60, 0)}, repeated(61, 'b')},
        {"a match running into its own bytes",
         {literal('a'), literal('b'), literal('c'), match(7, 2)},
         text("abcabcabca")},
        {"first code: offset 0 reads the last space", {match(10, 0)}, repeated(10, ' ')},
        {"first code: offset 4035 reads from position 0", {match(60, 4035)}, repeated(60, ' ')},
        {"first code: offset 4036 reaches position 4095", {match(3, 4036)}, Bytes{0x00, ' ', ' '}},
        {"first code: offset 4095 reads the untouched tail", {match(5, 4095)}, repeated(5, 0x00)},
        {"offset 4095 reads the byte 4096 back", after_full_window,
         concat(full_window, Bytes(full_window.begin() + 4, full_window.begin() + 9))},
    };
    for (const StreamCase& c : cases) {
        test_payload::reset_decoder();
        Bytes stream = lh1_test::encode(c.codes);
        test_payload::load(stream);
        EXPECT_EQ(test_payload::decode(static_cast<uint32_t>(c.expected.size())), c.expected) << c.what;
        EXPECT_EQ(payload_cursor.position, stream.size()) << c.what;
        EXPECT_FALSE(payload_cursor.overrun) << c.what;
    }
}

TEST_F(DecodeLh1, SizeZeroTakesNoByte)
{
    test_payload::load({0x12, 0x34});
    EXPECT_TRUE(test_payload::decode(0).empty());
    EXPECT_EQ(payload_cursor.position, 0);
}

TEST_F(DecodeLh1, MatchBeyondTheSizeEndsAfterTheOffsetCode)
{
    // Lead-ins of different lengths move the end of the offset code through
    // every bit position of a byte.
    for (size_t lead = 1; lead <= 12; ++lead) {
        test_payload::reset_decoder();
        Bytes lead_in = random_bytes(lead, static_cast<uint32_t>(lead));
        lh1_test::Encoder encoder;
        for (uint8_t b : lead_in) {
            encoder.put(literal(b));
        }
        encoder.put(match(60, 0));
        size_t end_bits = encoder.bits.bit_count();
        encoder.put(literal('!')); // never reached
        Bytes stream = concat(encoder.bits.bytes(), repeated(4, 0xEE));
        test_payload::load(stream);

        Bytes expected = concat(lead_in, repeated(3, lead_in.back()));
        EXPECT_EQ(test_payload::decode(static_cast<uint32_t>(expected.size())), expected) << lead;
        EXPECT_EQ(payload_cursor.position, (end_bits + 7) / 8) << "lead-in " << lead;
    }
}

TEST_F(DecodeLh1, LongStreamThroughRebuilds)
{
    // Skewed literal runs and copies from up to a window back, parsed by the
    // test encoder into more symbols than two rebuilds take.
    std::mt19937 random(3);
    std::geometric_distribution<int> skewed(0.04);
    Bytes data;
    while (data.size() < 100000) {
        if (data.size() < 64 || random() % 16 != 0) {
            size_t run = 1 + random() % 12;
            for (size_t i = 0; i < run; ++i) {
                data.push_back(static_cast<uint8_t>(skewed(random) % 256));
            }
        } else {
            size_t distance = 1 + random() % std::min<size_t>(4096, data.size());
            size_t length = 3 + random() % 70;
            for (size_t i = 0; i < length; ++i) {
                data.push_back(data[data.size() - distance]);
            }
        }
    }
    std::vector<Code> codes = lh1_test::parse(data);
    ASSERT_GT(codes.size(), 2u * 32455);
    Bytes stream = lh1_test::encode(codes);
    ASSERT_LE(stream.size(), payload_capacity);
    test_payload::load(stream);
    EXPECT_EQ(test_payload::decode(static_cast<uint32_t>(data.size())), data);
    EXPECT_EQ(payload_cursor.position, stream.size());
}

TEST_F(DecodeLh1, SymbolAfterRootReaches32768UsesTheTreeBeforeTheRebuild)
{
    std::mt19937 random(8);
    std::geometric_distribution<int> skewed(0.05);
    lh1_test::Encoder encoder;
    Bytes expected;
    for (int i = 0; i < 32454; ++i) {
        auto byte = static_cast<uint8_t>(skewed(random) % 256);
        encoder.put(literal(byte));
        expected.push_back(byte);
    }
    // 314 + 32454 = 32768: the tree is full, and the next update will rebuild it before counting
    // its symbol.
    ASSERT_EQ(encoder.model().weight[626], 32768);

    // A literal whose code the rebuild changes: only the old code is right.
    Lh1Model rebuilt = encoder.model();
    rebuild_tree(&rebuilt);
    int changed = -1;
    for (int s = 255; s >= 0 && changed < 0; --s) {
        auto symbol = static_cast<uint16_t>(s);
        // Only a symbol whose code differs between the two trees can show which one the decoder
        // used.
        if (lh1_test::symbol_code(encoder.model(), symbol) != lh1_test::symbol_code(rebuilt, symbol)) {
            changed = s;
        }
    }
    ASSERT_GE(changed, 0);
    encoder.put(literal(static_cast<uint8_t>(changed)));
    expected.push_back(static_cast<uint8_t>(changed));

    test_payload::load(encoder.bits.bytes());
    EXPECT_EQ(test_payload::decode(static_cast<uint32_t>(expected.size())), expected);
    // Decoder and encoder must hold the same tree byte for byte, or the codes after this point
    // would drift apart. The root weight below then shows that the rebuild did take place.
    EXPECT_EQ(0, std::memcmp(&lh1_decoder.tree, &encoder.model(), sizeof(Lh1Model)));
    EXPECT_LT(lh1_decoder.tree.weight[626], 32768);
}

TEST_F(DecodeLh1, SecondMemberStartsOnItsOwnByteAndKeepsTheWindowTail)
{
    // Member one: 100 or more literals, ending inside a byte whose unused
    // bits are ones. It stores its first 60 bytes at 4036..4095 and the rest
    // from 0 on.
    Bytes first_data = random_bytes(100, 4);
    lh1_test::Encoder first;
    for (uint8_t b : first_data) {
        first.put(literal(b));
    }
    while (first.bits.bit_count() % 8 == 0) {
        first_data.push_back('+');
        first.put(literal('+'));
    }
    Bytes first_stream = first.bits.bytes(1);

    // Member two: offset 4095 at its first code copies the kept tail; then,
    // with the write position at 0, offset 4094 reads positions 1..4, which
    // the new member set back to spaces.
    Bytes second_stream = lh1_test::encode({match(60, 4095), match(4, 4094)});
    Bytes second_expected = concat(Bytes(first_data.begin(), first_data.begin() + 60), repeated(4, ' '));

    // Between and after the members, a byte that the walk reads itself.
    Bytes image = concat(concat(concat(first_stream, {0xAB}), second_stream), {0xCD});
    test_payload::load(image);

    EXPECT_EQ(test_payload::decode(static_cast<uint32_t>(first_data.size())), first_data);
    EXPECT_EQ(payload_cursor.position, first_stream.size());
    EXPECT_EQ(read_payload_byte(), 0xAB);
    EXPECT_EQ(test_payload::decode(static_cast<uint32_t>(second_expected.size())), second_expected);
    EXPECT_EQ(payload_cursor.position, first_stream.size() + 1 + second_stream.size());
    EXPECT_EQ(read_payload_byte(), 0xCD);
    EXPECT_FALSE(payload_cursor.overrun);
}

TEST_F(DecodeLh1, StreamShorterThanItsSizeStillGivesTheSizeAndFlagsTheOverrun)
{
    test_payload::load(lh1_test::encode({literal('x')}), 0x55);
    Bytes out = test_payload::decode(5000);
    EXPECT_EQ(out.size(), 5000u);
    EXPECT_EQ(out[0], 'x');
    EXPECT_TRUE(payload_cursor.overrun);
    EXPECT_EQ(payload_cursor.position, 1);
}

} // namespace
