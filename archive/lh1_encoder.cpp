#include "archive/lh1_encoder.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "extractor/lh1_model.h"
#include "archive/bit_writer.h"
#include "archive/lh1_optimal_parse.h"
#include "archive/match_finder.h"

namespace {

// The optimal parse works through the data in stretches of at most this
// many bytes; each stretch is priced by the model as the stretches before
// it left it, so the prices follow the data as they change.
constexpr size_t optimal_piece = 8192;

// With re-parses asked for (Lh1Tuning::passes, which seal leaves at 0), only
// stretches that start this near the data's start are re-parsed: there the
// model, which starts with every symbol alike, is still far from what the
// data will make it, and the first parse misjudges the prices most. Further
// on a re-parse gains a few bytes in a megabyte for its time.
constexpr size_t reparsed_start = 16384;

// A match this long is taken where it is found, with no parse around it or
// inside it: in most text such matches are rare, in long repeats they are
// nearly all there is, and a parse would cost its full time per byte to find
// about the same match again.
constexpr uint16_t obvious_match = 60;

// Stretches of at least this many bytes are priced ahead (lh1_prices_ahead).
// Shorter ones, as between obvious matches, are priced by the model's codes
// as they were at most symbols_per_pricing symbols ago: working the prices
// out takes about as long as parsing fifty bytes, and they change little
// from one short stretch to the next.
constexpr size_t priced_ahead_from = 256;
constexpr size_t symbols_per_pricing = 256;

// How often progress is told of the bytes packed.
constexpr size_t progress_step = 65536;

struct OffsetCode {
    uint16_t code;   // the code of the offset's upper six bits
    uint16_t length; // its length in bits, 3..8
};

// The codes of the upper six bits, read back from the decoder's tables: the
// first table entry of a value holds its code in its leading bits.
std::array<OffsetCode, 64> make_offset_codes()
{
    std::array<OffsetCode, 64> codes{};
    for (int entry = 255; entry >= 0; --entry) {
        uint16_t length = OffsetLengthTable[entry];
        codes[OffsetHighTable[entry]] = {static_cast<uint16_t>(entry >> (8 - length)), length};
    }
    return codes;
}

const std::array<OffsetCode, 64> offset_codes = make_offset_codes();

struct Encoder {
    Lh1Model model;
    BitWriter bits;
    size_t limit;
    const Lh1Progress* progress;
    size_t unreported = 0;
    size_t symbols = 0; // coded so far

    bool over_limit() const { return bits.size() > limit; }

    // Counts bytes of the data as packed.
    void packed(size_t bytes)
    {
        unreported += bytes;
        if (unreported >= progress_step) {
            report();
        }
    }
    void report()
    {
        if (unreported > 0 && *progress) {
            (*progress)(unreported);
        }
        unreported = 0;
    }
};

// A symbol's code is the path from the root to its leaf: gathered from the
// leaf upwards, written from the root downwards. The model is then updated
// exactly as the decoder updates it after reading the symbol. The tree keeps
// every leaf's weight at least 1 and the root's at most 32768, and the
// weights of a path from a leaf grow at least as fast as Fibonacci numbers,
// so no path is longer than about 23 nodes.
//
// Children are a pair of nodes 2k and 2k + 1 (the initial tree and the
// rebuild pair them so, and an update exchanges only what two nodes hold),
// so a node's bit on the path is its number's lowest bit.
void put_symbol(Encoder& encoder, uint16_t symbol)
{
    const Lh1Model& model = encoder.model;
    uint64_t code = 0;
    unsigned depth = 0;
    for (uint16_t node = model.parent[lh1_leaf_base + symbol]; node != lh1_root; node = model.parent[node]) {
        code |= static_cast<uint64_t>(node & 1U) << depth;
        ++depth;
    }
    if (depth > 32) {
        encoder.bits.put(static_cast<uint32_t>(code >> 32), depth - 32);
        depth = 32;
    }
    encoder.bits.put(static_cast<uint32_t>(code), depth);
    update_model(&encoder.model, symbol);
    ++encoder.symbols;
}

void put_literal(Encoder& encoder, uint8_t byte)
{
    put_symbol(encoder, byte);
}

void put_match(Encoder& encoder, Match match)
{
    put_symbol(encoder, static_cast<uint16_t>(match.length + lh1_length_bias));
    const OffsetCode& upper = offset_codes[match.offset >> lh1_offset_low_bits];
    encoder.bits.put(static_cast<uint32_t>(upper.code) << lh1_offset_low_bits | (match.offset & 0x3FU),
                     upper.length + lh1_offset_low_bits);
}

void parse_greedy(Encoder& encoder, std::span<const uint8_t> data, MatchFinder& finder)
{
    std::vector<Match> matches;
    size_t position = 0;
    while (position < data.size() && !encoder.over_limit()) {
        finder.find(position, matches);
        if (matches.empty()) {
            put_literal(encoder, data[position]);
            ++position;
            encoder.packed(1);
        } else {
            put_match(encoder, matches.back());
            position += matches.back().length;
            encoder.packed(matches.back().length);
        }
    }
}

// One-step lazy evaluation: a match is put off by a literal when the next
// position starts a longer one.
void parse_lazy(Encoder& encoder, std::span<const uint8_t> data, MatchFinder& finder)
{
    std::vector<Match> here;
    std::vector<Match> next;
    size_t position = 0;
    finder.find(position, here);
    while (position < data.size() && !encoder.over_limit()) {
        if (here.empty()) {
            put_literal(encoder, data[position]);
            ++position;
            encoder.packed(1);
            if (position < data.size()) {
                finder.find(position, here);
            }
            continue;
        }
        if (position + 1 < data.size()) {
            finder.find(position + 1, next);
            if (!next.empty() && next.back().length > here.back().length) {
                put_literal(encoder, data[position]);
                ++position;
                encoder.packed(1);
                here.swap(next);
                continue;
            }
        }
        Match chosen = here.back();
        put_match(encoder, chosen);
        position += chosen.length;
        encoder.packed(chosen.length);
        if (position < data.size()) {
            finder.find(position, here);
        }
    }
}

// The prices for the next stretch: those of the model as it stands, or as
// it stood a few symbols ago.
struct Pricing {
    Lh1Prices prices;
    size_t symbols; // coded when they were worked out
    bool known = false;

    const Lh1Prices& at(const Encoder& encoder)
    {
        if (!known || encoder.symbols - symbols >= symbols_per_pricing) {
            prices = lh1_prices(encoder.model);
            symbols = encoder.symbols;
            known = true;
        }
        return prices;
    }
};

void put_stretch(Encoder& encoder, std::span<const uint8_t> stretch, const MatchTable& matches,
                 const Lh1Prices& prices, const Lh1Tuning& tuning)
{
    size_t at = 0;
    for (const Lh1Step& step : optimal_parse(stretch, matches, encoder.model, prices, tuning)) {
        if (step.length == 1) {
            put_literal(encoder, stretch[at]);
        } else {
            put_match(encoder, step);
        }
        at += step.length;
    }
    encoder.packed(stretch.size());
}

// The data in stretches between obvious matches, each stretch parsed as a
// whole and the obvious matches put as they are found.
void parse_optimal(Encoder& encoder, std::span<const uint8_t> data, MatchFinder& finder,
                   const Lh1Tuning& tuning)
{
    MatchTable stretch;
    Pricing pricing;
    size_t start = 0; // of the stretch
    size_t position = 0;
    while (position < data.size()) {
        Match longest = stretch.add_found(finder, position);
        bool obvious = longest.length >= obvious_match;
        if (obvious) {
            stretch.drop_last();
        } else {
            ++position;
            if (stretch.size() < optimal_piece && position < data.size()) {
                continue;
            }
        }
        if (stretch.size() > 0) {
            Lh1Tuning here_tuning = tuning;
            if (start >= reparsed_start) {
                here_tuning.passes = 0;
            }
            std::span<const uint8_t> bytes = data.subspan(start, stretch.size());
            if (tuning.prices_ahead && bytes.size() >= priced_ahead_from) {
                put_stretch(encoder, bytes, stretch, lh1_prices_ahead(encoder.model, bytes, stretch),
                            here_tuning);
            } else {
                put_stretch(encoder, bytes, stretch, pricing.at(encoder), here_tuning);
            }
            stretch.clear();
        }
        if (obvious) {
            put_match(encoder, longest);
            position += longest.length;
            encoder.packed(longest.length);
        }
        if (encoder.over_limit()) {
            return;
        }
        start = position;
    }
}

} // namespace

Lh1Packed encode_lh1_limited(std::span<const uint8_t> data, const Lh1Options& options)
{
    if (data.size() > lh1_largest_data) {
        throw std::length_error("-lh1- data of " + std::to_string(data.size()) +
                                " bytes, more than one call packs");
    }
    Encoder encoder{};
    encoder.limit = options.limit;
    encoder.progress = &options.progress;
    build_initial_tree(&encoder.model);
    MatchFinder finder(data);
    switch (options.parse) {
    case Lh1Parse::greedy:
        parse_greedy(encoder, data, finder);
        break;
    case Lh1Parse::lazy:
        parse_lazy(encoder, data, finder);
        break;
    case Lh1Parse::optimal:
        parse_optimal(encoder, data, finder, options.tuning);
        break;
    }
    encoder.report();
    bool complete = !encoder.over_limit();
    return {encoder.bits.finish(), complete};
}

std::vector<uint8_t> encode_lh1(std::span<const uint8_t> data, Lh1Parse parse)
{
    return encode_lh1_tuned(data, parse, Lh1Tuning{});
}

std::vector<uint8_t> encode_lh1_tuned(std::span<const uint8_t> data, Lh1Parse parse, const Lh1Tuning& tuning)
{
    Lh1Options options;
    options.parse = parse;
    options.tuning = tuning;
    return encode_lh1_limited(data, options).bytes;
}
