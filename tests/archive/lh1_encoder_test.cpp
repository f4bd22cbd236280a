#include "archive/lh1_encoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

#include "extractor/lh1_decoder.h"
#include "extractor/payload.h"
#include "tests/archive/decode_helper.h"
#include "archive/bit_writer.h"
#include "archive/lh1_code_writer.h"
#include "archive/lh1_optimal_parse.h"
#include "bench/seal/lh1_parses.h"

DecodeResult decode_with_unseal(std::span<const uint8_t> packed, uint32_t unpacked_size)
{
    EXPECT_LE(packed.size(), payload_capacity);
    std::memset(&payload_area, 0, sizeof payload_area);
    std::copy(packed.begin(), packed.end(), payload_area.image);
    for (int index = 0; index < 4; ++index) {
        payload_area.length[index] = static_cast<uint8_t>(packed.size() >> (8 * index));
    }
    payload_use_area(); // read from the area itself, as deciphered up to the limit below
    payload_cursor.position = 0;
    payload_cursor.overrun = false;
    payload_cursor.limit = static_cast<uint32_t>(packed.size()); // a plain stream
    // What an earlier member leaves at window positions 4036..4095: the
    // encoder must never refer to it.
    std::fill(lh1_decoder.window + lh1_first_position, lh1_decoder.window + lh1_window_size, uint8_t{0xA5});

    DecodeResult result{{}, 0, false};
    ByteSink sink = {[](void* context, const uint8_t* bytes, uint16_t count) {
                         auto* data = static_cast<std::vector<uint8_t>*>(context);
                         data->insert(data->end(), bytes, bytes + count);
                     },
                     &result.data};
    decode_lh1(unpacked_size, &sink);
    result.bytes_taken = payload_cursor.position;
    result.overrun = payload_cursor.overrun;
    return result;
}

namespace {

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

std::vector<uint8_t> runs(size_t size)
{
    std::vector<uint8_t> bytes;
    for (size_t run = 0; bytes.size() < size; ++run) {
        bytes.insert(bytes.end(), std::min<size_t>(size - bytes.size(), 1 + run * 7 % 300),
                     static_cast<uint8_t>(run % 3 == 0 ? ' ' : run));
    }
    return bytes;
}

// Random bytes with copies of some of their own ranges written over them:
// each copy is {from, to, length}, in data positions.
struct Copy {
    size_t from;
    size_t to;
    size_t length;
};

std::vector<uint8_t> random_with_copies(size_t size, uint32_t seed, std::initializer_list<Copy> copies)
{
    std::vector<uint8_t> bytes = random_bytes(size, seed);
    for (const Copy& copy : copies) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(copy.from), copy.length,
                    bytes.begin() + static_cast<std::ptrdiff_t>(copy.to));
    }
    return bytes;
}

struct Sample {
    const char* name;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> repeated(const std::vector<uint8_t>& block, size_t size)
{
    std::vector<uint8_t> bytes;
    while (bytes.size() < size) {
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    bytes.resize(size);
    return bytes;
}

// A block of random bytes of each period from first to last, repeated to
// cover a few periods and then some.
std::vector<uint8_t> periods(size_t first, size_t last, size_t size_each, uint32_t seed)
{
    std::vector<uint8_t> bytes;
    for (size_t period = first; period <= last; ++period) {
        std::vector<uint8_t> run =
            repeated(random_bytes(period, seed + static_cast<uint32_t>(period)), size_each);
        bytes.insert(bytes.end(), run.begin(), run.end());
    }
    return bytes;
}

// Data position p is written at window position (4036 + p) mod 4096, so the
// window wraps under data positions 60, 4156, 8252, ... The match finder
// reads positions up to 4096 + 60 from a copy of its own, the data after
// them where they lie. The optimal parse takes matches of 24 bytes or more
// as they come and parses the rest in stretches of up to 8 KiB between
// them; the benchmark's re-parse takes the stretches of the first 16 KiB
// again.
std::vector<Sample> samples()
{
    std::vector<uint8_t> block = random_bytes(4096, 7);
    std::vector<uint8_t> far_repeat = block;
    far_repeat.insert(far_repeat.end(), block.begin(), block.begin() + 200);
    std::vector<uint8_t> one_too_far = random_bytes(4097, 8);
    one_too_far.insert(one_too_far.end(), one_too_far.begin(), one_too_far.begin() + 60);
    std::vector<uint8_t> text_then_run = word_text(9000, 14);
    text_then_run.insert(text_then_run.end(), 121, 'x');
    // Repeats of the shortest length taken whole, and of one less, whose
    // sources lie a whole window back.
    std::vector<uint8_t> obvious_at_the_edge = random_bytes(4096, 23);
    for (size_t length : {size_t{lh1_obvious_match}, size_t{lh1_obvious_match} - 1}) {
        std::vector<uint8_t> fresh = random_bytes(4096 - length, static_cast<uint32_t>(100 + length));
        size_t from = obvious_at_the_edge.size() - 4096;
        obvious_at_the_edge.insert(obvious_at_the_edge.end(),
                                   obvious_at_the_edge.begin() + static_cast<std::ptrdiff_t>(from),
                                   obvious_at_the_edge.begin() + static_cast<std::ptrdiff_t>(from + length));
        obvious_at_the_edge.insert(obvious_at_the_edge.end(), fresh.begin(), fresh.end());
    }
    std::vector<uint8_t> run_then_text(8250, 0);
    std::vector<uint8_t> tail = word_text(3000, 15);
    run_then_text.insert(run_then_text.end(), tail.begin(), tail.end());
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
        // The first repeat lies 4097 bytes back, one past the window's reach.
        {"one_too_far", one_too_far},
        // Sources that run across the window's wrap, and copies written
        // across it.
        {"source_across_wrap", random_with_copies(3000, 9, {{40, 2000, 60}, {50, 2500, 30}, {58, 2900, 3}})},
        {"written_across_wrap",
         random_with_copies(9000, 10, {{100, 4130, 60}, {4200, 8230, 45}, {8000, 8250, 5}})},
        // Repeats of the longest length, and of lengths one either side of it
        // and of twice it.
        {"longest_matches",
         random_with_copies(2000, 11,
                            {{0, 300, 60}, {0, 500, 59}, {0, 700, 61}, {0, 900, 120}, {0, 1100, 121}})},
        // Long enough to be parsed in more than one piece.
        {"text_in_pieces", word_text(140000, 12)},
        // Runs of one byte of lengths about the longest match and twice it,
        // after the primed spaces and on their own.
        {"spaces_59", std::vector<uint8_t>(59, ' ')},
        {"spaces_61", std::vector<uint8_t>(61, ' ')},
        {"zeros_3", std::vector<uint8_t>(3, 0)},
        {"zeros_60", std::vector<uint8_t>(60, 0)},
        {"zeros_62", std::vector<uint8_t>(62, 0)},
        {"zeros_120", std::vector<uint8_t>(120, 0)},
        {"zeros_121", std::vector<uint8_t>(121, 0)},
        // Long repeats that run on for several windows, of a block shorter
        // than the window and of one nearly as long.
        {"block_1k_repeated", repeated(random_bytes(1024, 16), 50000)},
        {"block_4000_repeated", repeated(random_bytes(4000, 17), 20000)},
        // Sizes about the window and about where the match finder stops
        // reading its own copy.
        {"text_4095", word_text(4095, 18)},
        {"text_4096", word_text(4096, 18)},
        {"text_4097", word_text(4097, 18)},
        {"text_4156", word_text(4156, 18)},
        {"text_4157", word_text(4157, 18)},
        // Copies whose sources lie in the finder's own copy and whose
        // targets lie beyond it, or run across its end.
        {"copied_across_the_copy",
         random_with_copies(8500, 19, {{5, 4100, 60}, {4000, 4070, 60}, {4100, 8190, 60}, {30, 4120, 44}})},
        // Stretches that end at a long run, and a run that ends the data
        // with a match shorter than the longest.
        {"text_then_run", text_then_run},
        {"run_then_text", run_then_text},
        // Repeats of every period up to past the longest match, and of
        // periods about the longest that the match finder counts as short,
        // each running on over more than a window.
        {"periods_1_to_70", periods(1, 70, 400, 25)},
        {"periods_250_to_260", periods(250, 260, 9000, 26)},
        {"obvious_at_the_edge", obvious_at_the_edge},
    };
}

// The optimal parse is seal's own encoder; the greedy and lazy parses are
// the benchmark's, which code through the same writer.
Lh1Packed pack_by(Lh1Parse parse, std::span<const uint8_t> data, const Lh1Options& options)
{
    return parse == Lh1Parse::optimal ? encode_lh1_limited(data, options) : encode_lh1_parsed(data, parse, options);
}

std::vector<uint8_t> pack_by(Lh1Parse parse, std::span<const uint8_t> data)
{
    return pack_by(parse, data, Lh1Options{}).bytes;
}

class Lh1RoundTrip : public testing::TestWithParam<Lh1Parse> {};

TEST_P(Lh1RoundTrip, UnsealsDecoderRestoresEveryByteAndStopsAtTheLastCodeByte)
{
    for (const Sample& sample : samples()) {
        SCOPED_TRACE(sample.name);
        std::vector<uint8_t> packed = pack_by(GetParam(), sample.data);
        DecodeResult decoded = decode_with_unseal(packed, static_cast<uint32_t>(sample.data.size()));
        EXPECT_TRUE(decoded.data == sample.data);
        EXPECT_EQ(decoded.bytes_taken, packed.size());
        EXPECT_FALSE(decoded.overrun);
    }
}

std::string parse_name(const testing::TestParamInfo<Lh1Parse>& info)
{
    static const char* const names[] = {"greedy", "lazy", "optimal"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Parsers, Lh1RoundTrip,
                         testing::Values(Lh1Parse::greedy, Lh1Parse::lazy, Lh1Parse::optimal), parse_name);

class Lh1Limit : public testing::TestWithParam<Lh1Parse> {};

// A limit changes nothing in data whose packed form fits it; otherwise
// packing stops soon after the packed data pass it, having put the same
// codes as far as it went.
TEST_P(Lh1Limit, StopsSoonAfterPassingTheLimitAndOtherwisePacksAsWithout)
{
    const Sample inputs[] = {
        {"text", word_text(300000, 20)},
        {"random", random_bytes(100000, 21)},
        {"zeros", std::vector<uint8_t>(2000000, 0)},
    };
    for (const Sample& input : inputs) {
        std::vector<uint8_t> whole = pack_by(GetParam(), input.data);
        const size_t limits[] = {0, 1, whole.size() / 10, whole.size() - 1, whole.size(), whole.size() + 1};
        for (size_t limit : limits) {
            SCOPED_TRACE(std::string(input.name) + " limit " + std::to_string(limit));
            Lh1Options options;
            options.limit = limit;
            size_t told = 0;
            options.progress = [&told](size_t bytes) { told += bytes; };
            Lh1Packed packed = pack_by(GetParam(), input.data, options);
            if (limit >= whole.size()) {
                EXPECT_TRUE(packed.complete);
                EXPECT_TRUE(packed.bytes == whole);
                EXPECT_EQ(told, input.data.size());
                continue;
            }
            EXPECT_FALSE(packed.complete);
            ASSERT_GT(packed.bytes.size(), limit);
            // All but the last byte, which is padded where the codes stop.
            EXPECT_TRUE(std::equal(packed.bytes.begin(), packed.bytes.end() - 1, whole.begin()));
            if (limit <= whole.size() / 10) {
                EXPECT_LT(told, input.data.size() / 2);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Parsers, Lh1Limit,
                         testing::Values(Lh1Parse::greedy, Lh1Parse::lazy, Lh1Parse::optimal), parse_name);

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
        // Only the low count bits of a code count; none for a count of 0.
        {{{0x1FD, 3}}, {0xA0}},
        {{{0xFF, 0}, {0, 1}}, {0x00}},
        {{{0xDEADBEEF, 32}}, {0xDE, 0xAD, 0xBE, 0xEF}},
        {{{1, 1}, {0xFFFFFFFF, 32}, {0, 7}}, {0xFF, 0xFF, 0xFF, 0xFF, 0x80}},
    };
    for (const Case& entry : cases) {
        BitWriter writer;
        for (const Code& code : entry.codes) {
            writer.put(code.value, code.count);
        }
        EXPECT_EQ(writer.finish(), entry.bytes);
    }
}

// The prices' logarithms, from a table the compiler builds, are the
// maths library's log2 rounded, for every entry of the table (the weights
// 512..1023 meet each once) and at the weights' ends.
TEST(Lh1OptimalParse, LogarithmsOfWeightsAreTheMathsLibrarysRounded)
{
    auto rounded = [](uint32_t weight) {
        unsigned exponent = static_cast<unsigned>(std::bit_width(weight)) - 1;
        uint32_t entry = (weight << (31 - exponent)) >> 22 & 511U;
        double mantissa = 1.0 + (entry + 0.5) / 512.0;
        return exponent << 12 | static_cast<uint32_t>(std::lround(std::log2(mantissa) * 4096));
    };
    std::vector<uint32_t> weights = {1, 2, 3, 0xFFFFU, 0x7FFFFFFFU, 0xFFFFFFFFU};
    for (uint32_t weight = 512; weight < 1024; ++weight) {
        weights.push_back(weight);
    }
    for (uint32_t weight : weights) {
        EXPECT_EQ(lh1_log2_of_weight(weight), rounded(weight)) << weight;
    }
}

TEST(Lh1OptimalParse, PricesOffsetsByTheLengthOfTheirCode)
{
    struct Case {
        uint16_t offset;
        unsigned bits;
    };
    const Case cases[] = {{0, 9},    {63, 9},    {64, 10},   {255, 10},  {256, 11},  {767, 11},
                          {768, 12}, {1535, 12}, {1536, 13}, {3071, 13}, {3072, 14}, {4095, 14}};
    for (const Case& entry : cases) {
        EXPECT_EQ(lh1_offset_bits(entry.offset), entry.bits) << entry.offset;
    }
}

// The benchmark's weaker variants of the optimal parse must still give
// streams that decode.
TEST(Lh1OptimalParse, EveryRefinementLeftOutStillDecodes)
{
    const Lh1Tuning tunings[] = {{false, false, 0, false},
                                 {true, false, 0, false},
                                 {true, true, 0, false},
                                 {true, true, 0, true},
                                 {true, false, 3, true}};
    std::vector<Sample> all = samples();
    for (const Lh1Tuning& tuning : tunings) {
        for (const Sample& sample : all) {
            SCOPED_TRACE(std::string(sample.name) + (tuning.every_length ? " every length" : "") +
                         (tuning.nearest_offset ? " nearest" : "") + (tuning.prices_ahead ? " ahead" : "") +
                         " passes " + std::to_string(tuning.passes));
            std::vector<uint8_t> packed = encode_lh1_tuned(sample.data, Lh1Parse::optimal, tuning);
            DecodeResult decoded = decode_with_unseal(packed, static_cast<uint32_t>(sample.data.size()));
            EXPECT_TRUE(decoded.data == sample.data);
            EXPECT_EQ(decoded.bytes_taken, packed.size());
        }
    }
}

// The benchmark's optimal parse keeps its own copy of seal's, to switch the
// refinements; with them all as seal has them it must put seal's codes, or
// the benchmark's columns would not measure seal's parse.
TEST(Lh1OptimalParse, BenchmarksParseWithSealsRefinementsGivesSealsCodes)
{
    for (const Sample& sample : samples()) {
        SCOPED_TRACE(sample.name);
        EXPECT_TRUE(encode_lh1_tuned(sample.data, Lh1Parse::optimal) == encode_lh1(sample.data));
    }
}

// Pricing each length with its nearest offset, pricing by the weights
// ahead, and re-pricing from the replayed model, each make text smaller.
TEST(Lh1OptimalParse, NearestOffsetsPricesAheadAndRepricingEachPackTextSmaller)
{
    std::vector<uint8_t> text = word_text(60000, 13);
    size_t longest_only = encode_lh1_tuned(text, Lh1Parse::optimal, {false, false, 0, false}).size();
    size_t nearest = encode_lh1_tuned(text, Lh1Parse::optimal, {true, true, 0, false}).size();
    size_t ahead = encode_lh1_tuned(text, Lh1Parse::optimal, {true, true, 0, true}).size();
    size_t repriced = encode_lh1_tuned(text, Lh1Parse::optimal, {true, true, 1, true}).size();
    EXPECT_LT(nearest, longest_only);
    EXPECT_LT(ahead, nearest);
    EXPECT_LT(repriced, ahead);
}

// A repeat of the obvious length or longer is put as one match where it
// starts, outside every stretch, and a shorter one is parsed in a stretch;
// the codes put either way decode.
TEST(Lh1Stretches, TakeRepeatsOfTheObviousLengthWholeAndParseShorterOnes)
{
    struct Case {
        size_t length;
        bool whole;
    };
    const Case cases[] = {{lh1_obvious_match - 1U, false},
                          {lh1_obvious_match, true},
                          {lh1_obvious_match + 1U, true},
                          {lh1_max_match, true}};
    constexpr size_t copied_to = 2000;
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.length);
        std::vector<uint8_t> data = random_with_copies(3000, 22, {{100, copied_to, entry.length}});
        Lh1Options options;
        Lh1CodeWriter writer(data, options);
        Lh1RecentPrices recent;
        using Stretch = std::pair<size_t, size_t>; // where one starts and ends
        std::vector<Stretch> stretches;
        lh1_put_stretches(writer, data,
                          [&](std::span<const uint8_t> bytes, const MatchTable& matches, size_t start) {
                              stretches.push_back({start, start + bytes.size()});
                              return optimal_parse(bytes, matches, recent.of(writer));
                          });
        size_t copy_end = copied_to + entry.length;
        auto any_stretch = [&stretches](auto holds) {
            return std::any_of(stretches.begin(), stretches.end(), holds);
        };
        bool parsed = any_stretch(
            [&](const Stretch& stretch) { return stretch.first <= copied_to && copy_end <= stretch.second; });
        bool cut_out = any_stretch([&](const Stretch& stretch) { return stretch.second == copied_to; }) &&
                       any_stretch([&](const Stretch& stretch) { return stretch.first == copy_end; });
        EXPECT_EQ(parsed, !entry.whole);
        EXPECT_EQ(cut_out, entry.whole);
        std::vector<uint8_t> packed = writer.finish().bytes;
        EXPECT_TRUE(decode_with_unseal(packed, static_cast<uint32_t>(data.size())).data == data);
    }
}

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
    EXPECT_LT(encode_lh1(repeated).size() + 40, encode_lh1(fresh).size());
}

TEST(Lh1Encoder, OptimalParseBeatsGreedyOnText)
{
    std::vector<uint8_t> text = word_text(60000, 5);
    EXPECT_LT(encode_lh1(text).size(), encode_lh1_tuned(text, Lh1Parse::greedy).size());
}

} // namespace
