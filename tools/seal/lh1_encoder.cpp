#include "tools/seal/lh1_encoder.h"

#include <algorithm>
#include <array>
#include <limits>

#include "extractor/lh1_model.h"
#include "tools/seal/bit_writer.h"
#include "tools/seal/match_finder.h"

namespace {

// Positions priced together by the optimal parse. The tree adapts after each
// symbol, so a block's prices drift from the truth as it goes on; short
// blocks follow the model closely, long ones see further ahead.
constexpr size_t optimal_block = 2048;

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

unsigned offset_bits(uint16_t offset)
{
    return offset_codes[offset >> lh1_offset_low_bits].length + lh1_offset_low_bits;
}

struct Encoder {
    Lh1Model model;
    BitWriter bits;
};

// A symbol's code is the path from the root to its leaf: gathered from the
// leaf upwards, written from the root downwards. The model is then updated
// exactly as the decoder updates it after reading the symbol.
void put_symbol(Encoder& encoder, uint16_t symbol)
{
    const Lh1Model& model = encoder.model;
    std::array<uint8_t, lh1_node_count> path;
    size_t depth = 0;
    for (uint16_t node = model.parent[lh1_leaf_base + symbol]; node != lh1_root; node = model.parent[node]) {
        path[depth++] = static_cast<uint8_t>(node - model.child[model.parent[node]]);
    }
    while (depth > 0) {
        encoder.bits.put(path[--depth], 1);
    }
    update_model(&encoder.model, symbol);
}

void put_literal(Encoder& encoder, uint8_t byte)
{
    put_symbol(encoder, byte);
}

void put_match(Encoder& encoder, Match match)
{
    put_symbol(encoder, static_cast<uint16_t>(match.length + lh1_length_bias));
    const OffsetCode& upper = offset_codes[match.offset >> lh1_offset_low_bits];
    encoder.bits.put(upper.code, upper.length);
    encoder.bits.put(match.offset & 0x3FU, lh1_offset_low_bits);
}

void parse_greedy(Encoder& encoder, std::span<const uint8_t> data, MatchFinder& finder)
{
    std::vector<Match> matches;
    size_t position = 0;
    while (position < data.size()) {
        finder.find(position, matches);
        if (matches.empty()) {
            put_literal(encoder, data[position]);
            ++position;
        } else {
            put_match(encoder, matches.back());
            position += matches.back().length;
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
    while (position < data.size()) {
        if (here.empty()) {
            put_literal(encoder, data[position]);
            ++position;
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
                here.swap(next);
                continue;
            }
        }
        Match chosen = here.back();
        put_match(encoder, chosen);
        position += chosen.length;
        if (position < data.size()) {
            finder.find(position, here);
        }
    }
}

// The current code length of every symbol: the depth of its leaf. A child's
// number is always below its parent's, so one pass from the root down sets
// every depth.
std::array<unsigned, lh1_symbol_count> symbol_bits(const Lh1Model& model)
{
    std::array<unsigned, lh1_node_count> depth{};
    for (int node = lh1_root; node >= 0; --node) {
        uint16_t first = model.child[node];
        if (first < lh1_leaf_base) {
            depth[first] = depth[first + 1] = depth[static_cast<size_t>(node)] + 1;
        }
    }
    std::array<unsigned, lh1_symbol_count> bits{};
    for (uint16_t symbol = 0; symbol < lh1_symbol_count; ++symbol) {
        bits[symbol] = depth[model.parent[lh1_leaf_base + symbol]];
    }
    return bits;
}

// The matches found at each position of a block, kept so that the block can
// be priced more than once.
struct BlockMatches {
    std::vector<Match> all;
    std::vector<uint32_t> first; // entry at: where position at's matches begin in all

    void gather(MatchFinder& finder, size_t start, size_t span)
    {
        std::vector<Match> here;
        all.clear();
        first.assign(span + 1, 0);
        for (size_t at = 0; at < span; ++at) {
            first[at] = static_cast<uint32_t>(all.size());
            finder.find(start + at, here);
            all.insert(all.end(), here.begin(), here.end());
        }
        first[span] = static_cast<uint32_t>(all.size());
    }
};

// The cheapest path of literals and matches through the block for the given
// code lengths of the symbols, first step first. The symbol lengths are
// given scale times over; offset codes are counted the same way.
std::vector<Match> cheapest_path(std::span<const uint8_t> block, const BlockMatches& matches,
                                 const std::array<unsigned, lh1_symbol_count>& bits, unsigned scale)
{
    struct Step {
        uint32_t cost;
        uint16_t length; // 1 for a literal
        uint16_t offset;
    };
    size_t span = block.size();
    std::vector<Step> steps;
    steps.reserve(span + 1);
    steps.push_back({0, 0, 0});
    steps.resize(span + 1, Step{std::numeric_limits<uint32_t>::max(), 0, 0});
    for (size_t at = 0; at < span; ++at) {
        uint32_t base = steps[at].cost;
        uint32_t literal = base + bits[block[at]];
        if (literal < steps[at + 1].cost) {
            steps[at + 1] = {literal, 1, 0};
        }
        uint16_t length = lh1_min_match;
        for (uint32_t index = matches.first[at]; index < matches.first[at + 1]; ++index) {
            const Match& match = matches.all[index];
            uint32_t offset_cost = scale * offset_bits(match.offset);
            for (; length <= match.length && at + length <= span; ++length) {
                uint32_t cost = base + bits[length + lh1_length_bias] + offset_cost;
                if (cost < steps[at + length].cost) {
                    steps[at + length] = {cost, length, match.offset};
                }
            }
        }
    }

    std::vector<Match> path;
    for (size_t at = span; at > 0; at -= steps[at].length) {
        path.push_back({steps[at].length, steps[at].offset});
    }
    std::reverse(path.begin(), path.end());
    return path;
}

uint16_t symbol_of(std::span<const uint8_t> block, size_t at, const Match& step)
{
    return step.length == 1 ? block[at] : static_cast<uint16_t>(step.length + lh1_length_bias);
}

// The cheapest sequence of literals and matches for each block. The block is
// priced first with the code lengths the tree has at its start, then again
// with the mean of those and the lengths the tree would have after that
// first path, which accounts for how the tree adapts to the block.
void parse_optimal(Encoder& encoder, std::span<const uint8_t> data, MatchFinder& finder)
{
    BlockMatches matches;
    for (size_t start = 0; start < data.size(); start += optimal_block) {
        std::span<const uint8_t> block = data.subspan(start, std::min(optimal_block, data.size() - start));
        matches.gather(finder, start, block.size());

        std::array<unsigned, lh1_symbol_count> bits = symbol_bits(encoder.model);
        std::vector<Match> path = cheapest_path(block, matches, bits, 1);
        Lh1Model trial = encoder.model;
        size_t at = 0;
        for (const Match& step : path) {
            update_model(&trial, symbol_of(block, at, step));
            at += step.length;
        }
        std::array<unsigned, lh1_symbol_count> after = symbol_bits(trial);
        for (size_t symbol = 0; symbol < lh1_symbol_count; ++symbol) {
            bits[symbol] += after[symbol];
        }
        path = cheapest_path(block, matches, bits, 2);

        at = 0;
        for (const Match& step : path) {
            if (step.length == 1) {
                put_literal(encoder, block[at]);
            } else {
                put_match(encoder, step);
            }
            at += step.length;
        }
    }
}

} // namespace

std::vector<uint8_t> encode_lh1(std::span<const uint8_t> data, Lh1Parse parse)
{
    Encoder encoder{};
    build_initial_tree(&encoder.model);
    MatchFinder finder(data);
    switch (parse) {
    case Lh1Parse::greedy:
        parse_greedy(encoder, data, finder);
        break;
    case Lh1Parse::lazy:
        parse_lazy(encoder, data, finder);
        break;
    case Lh1Parse::optimal:
        parse_optimal(encoder, data, finder);
        break;
    }
    return encoder.bits.finish();
}
