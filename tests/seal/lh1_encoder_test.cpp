/*
 * Packs sample data with the LH1 encoder and unpacks it again with the extractor's own decoder, so
 * the two are held to the same format. The decoder works on global state, which decode_with_unseal
 * sets up before each run and copies into a DecodeResult afterwards. The samples come from fixed
 * seeds, so every run packs the same bytes. Further tests check the bit packing alone and put
 * bounds on the packed size, since a poor choice of matches would still decode correctly.
 */
#include "tools/seal/lh1_encoder.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

#include "extractor/lh1_decoder.h"
#include "extractor/payload.h"
#include "tests/seal/decode_helper.h"
#include "tools/seal/bit_writer.h"

// Loads the packed bytes into the global payload area, runs the decoder and collects what it puts
// out. Because that state is shared, two calls must not overlap.
DecodeResult decode_with_unseal(std::span<const uint8_t> packed, uint32_t unpacked_size)
{
    EXPECT_LE(packed.size(), payload_capacity);
    std::memset(&payload_area, 0, sizeof payload_area);
    std::copy(packed.begin(), packed.end(), payload_area.image);
    // The length is stored with its low byte first: 300 bytes give 0x2C, 0x01, 0, 0.
    for (int index = 0; index < 4; ++index) {
        payload_area.length[index] = static_cast<uint8_t>(packed.size() >> (8 * index));
    }
    // Both are left over from the previous run; without the reset the decoder would begin where
    // that one stopped.
    payload_position = 0;
    payload_overrun = false;
    // What an earlier member leaves at window positions 4036..4095: the
    // encoder must never refer to it.
    std::fill(lh1_decoder.window + lh1_first_position, lh1_decoder.window + lh1_window_size, uint8_t{0xA5});

    DecodeResult result{{}, 0, false};
    // The sink takes a plain function and a context pointer, so the lambda captures nothing and
    // reaches the vector through the context.
    ByteSink sink = {
        [](void* context, uint8_t byte) { static_cast<std::vector<uint8_t>*>(context)->push_back(byte); },
        &result.data};
    decode_lh1(unpacked_size, &sink);
    result.bytes_taken = payload_position;
    result.overrun = payload_overrun;
    return result;
}

namespace {

// Data with hardly any repeats, which leaves the encoder mostly literals. The generator's sequence
// is fixed by the C++ standard, so a seed gives the same bytes everywhere.
std::vector<uint8_t> random_bytes(size_t size, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(generator());
    }
    return bytes;
}

// Words in a random order: text with many short and long repeats.
std::vector<uint8_t> word_text(size_t size, uint32_t seed)
{
    static const char* const words[] = {"the ",     "archive ", "member ",  "keyword ", "window ", "of ",
                                        "spaces\n", "tree ",    "and ",     "a ",       "seal ",   "unseal, ",
                                        "bytes. ",  "code ",    "Huffman ", "offset\n"};
    std::mt19937 generator(seed);
    std::string text;
    while (text.size() < size) {
        text += words[generator() % std::size(words)];
    }
    text.resize(size);
    return {text.begin(), text.end()};
}

// Run lengths grow by 7 and wrap within 1 to 300, and every third run is spaces: one space, eight
// bytes of 1, fifteen of 2, then 22 spaces. The last run is cut so that the total is exactly the
// size asked for.
std::vector<uint8_t> runs(size_t size)
{
    std::vector<uint8_t> bytes;
    for (size_t run = 0; bytes.size() < size; ++run) {
        bytes.insert(bytes.end(), std::min<size_t>(size - bytes.size(), 1 + run * 7 % 300),
                     static_cast<uint8_t>(run % 3 == 0 ? ' ' : run));
    }
    return bytes;
}

struct Sample {
    const char* name;
    std::vector<uint8_t> data;
};

// The sizes and contents aim at the edges of the format: no data at all, single bytes, data of one
// value, and in far_repeat 200 bytes that recur exactly 4096 bytes back.
std::vector<Sample> samples()
{
    std::vector<uint8_t> block = random_bytes(4096, 7);
    std::vector<uint8_t> far_repeat = block;
    far_repeat.insert(far_repeat.end(), block.begin(), block.begin() + 200);
    return {
        {"empty", {}},
        {"one_byte", {0x41}},
        {"one_space", {0x20}},
        {"two_bytes", {0xFF, 0x00}},
        {"random", random_bytes(3000, 1)},
        {"text", word_text(50000, 2)},
        {"runs", runs(20000)},
        {"all_zero", std::vector<uint8_t>(70000, 0)},
        {"leading_spaces", std::vector<uint8_t>(5000, ' ')},
        // More than 32,454 symbols, so the tree is rebuilt along the way.
        {"random_past_rebuild", random_bytes(40000, 3)},
        {"far_repeat", far_repeat},
    };
}

class Lh1RoundTrip : public testing::TestWithParam<Lh1Parse> {};

// Equal data alone is not enough. The count of bytes taken shows that the encoder adds no spare
// byte at the end, and the overrun flag that the decoder never wanted one more than it was given.
TEST_P(Lh1RoundTrip, UnsealsDecoderRestoresEveryByteAndStopsAtTheLastCodeByte)
{
    for (const Sample& sample : samples()) {
        SCOPED_TRACE(sample.name);
        std::vector<uint8_t> packed = encode_lh1(sample.data, GetParam());
        DecodeResult decoded = decode_with_unseal(packed, static_cast<uint32_t>(sample.data.size()));
        EXPECT_TRUE(decoded.data == sample.data);
        EXPECT_EQ(decoded.bytes_taken, packed.size());
        EXPECT_FALSE(decoded.overrun);
    }
}

// The name is picked by the enumerator's numeric value, so the array must keep the order of
// Lh1Parse and grow with it.
std::string parse_name(const testing::TestParamInfo<Lh1Parse>& info)
{
    static const char* const names[] = {"greedy", "lazy", "optimal"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Parsers, Lh1RoundTrip,
                         testing::Values(Lh1Parse::greedy, Lh1Parse::lazy, Lh1Parse::optimal), parse_name);

// Codes are joined without regard to byte borders. A 1, six ones and three ones make ten set bits,
// 0xFF and 0xC0 with six zeros of padding; seven zeros and nine ones make 0x01, 0xFF with no
// padding.
TEST(BitWriter, PacksMostSignificantBitFirstAcrossBytesAndPadsWithZeros)
{
    struct Code {
        uint32_t value;
        unsigned count;
    };
    struct Case {
        std::vector<Code> codes;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {{}, {}},
        {{{1, 1}}, {0x80}},
        {{{0b101, 3}}, {0xA0}},
        {{{0xAB, 8}}, {0xAB}},
        {{{0xABC, 12}}, {0xAB, 0xC0}},
        {{{0b1, 1}, {0x3F, 6}, {0b111, 3}}, {0xFF, 0xC0}},
        {{{0, 7}, {0x1FF, 9}}, {0x01, 0xFF}},
    };
    for (const Case& entry : cases) {
        BitWriter writer;
        for (const Code& code : entry.codes) {
            writer.put(code.value, code.count);
        }
        EXPECT_EQ(writer.finish(), entry.bytes);
    }
}

// No data gives no byte at all, neither a header nor padding.
TEST(Lh1Encoder, EmptyDataPackToNothing)
{
    EXPECT_TRUE(encode_lh1({}).empty());
}

TEST(Lh1Encoder, MatchesTheSpacesThatTheDecoderPrimes)
{
    // Sixty spaces are one match into the primed spaces: a length symbol and
    // an offset code, a few bytes in all.
    std::vector<uint8_t> spaces(60, ' ');
    EXPECT_LE(encode_lh1(spaces).size(), 4U);
    // A short text after a run of spaces copies the spaces from the primed
    // window too, and still decodes.
    std::vector<uint8_t> indented(40, ' ');
    indented.push_back('x');
    std::vector<uint8_t> packed = encode_lh1(indented);
    EXPECT_LE(packed.size(), 6U);
    EXPECT_TRUE(decode_with_unseal(packed, static_cast<uint32_t>(indented.size())).data == indented);
}

TEST(Lh1Encoder, ReachesBackTheWholeWindow)
{
    // The repeat of the first 60 bytes lies exactly 4096 bytes back, offset
    // 4095, which must cost about one match, not 60 literals.
    std::vector<uint8_t> block = random_bytes(4096, 11);
    std::vector<uint8_t> repeated = block;
    repeated.insert(repeated.end(), block.begin(), block.begin() + 60);
    std::vector<uint8_t> fresh = block;
    std::vector<uint8_t> tail = random_bytes(60, 12);
    fresh.insert(fresh.end(), tail.begin(), tail.end());
    // Both inputs are 4156 bytes long and differ only in the last 60, so the gap in size is the
    // cost of the tail. Sixty random bytes take about 60 bytes as literals, which leaves room for
    // the margin of 40.
    EXPECT_LT(encode_lh1(repeated).size() + 40, encode_lh1(fresh).size());
}

// Guards the gain of the slower parse, which the round trip cannot see: greedy output decodes just
// as well.
TEST(Lh1Encoder, OptimalParseBeatsGreedyOnText)
{
    std::vector<uint8_t> text = word_text(60000, 5);
    EXPECT_LT(encode_lh1(text, Lh1Parse::optimal).size(), encode_lh1(text, Lh1Parse::greedy).size());
}

} // namespace
