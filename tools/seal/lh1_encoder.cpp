#include "tools/seal/lh1_encoder.h"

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

// The cheapest sequence of literals and matches for each block, priced with
// the code lengths the tree has at the block's start.
void parse_optimal(Encoder& encoder, std::span<const uint8_t> data, MatchFinder& finder)
{
    struct Step {
        uint32_t cost;
        uint16_t length; // 1 for a literal
        uint16_t offset;
    };
    std::vector<Match> matches;
    std::vector<Step> steps;
    std::vector<Match> chosen;

    for (size_t start = 0; start < data.size(); start += optimal_block) {
        size_t end = std::min(data.size(), start + optimal_block);
        size_t span = end - start;
        std::array<unsigned, lh1_symbol_count> bits = symbol_bits(encoder.model);
        steps.assign(span + 1, Step{std::numeric_limits<uint32_t>::max(), 0, 0});
        steps[0].cost = 0;

        for (size_t at = 0; at < span; ++at) {
            uint32_t base = steps[at].cost;
            uint32_t literal = base + bits[data[start + at]];
            if (literal < steps[at + 1].cost) {
                steps[at + 1] = {literal, 1, 0};
            }
            finder.find(start + at, matches);
            uint16_t length = lh1_min_match;
            for (const Match& match : matches) {
                uint32_t offset_cost = offset_bits(match.offset);
                for (; length <= match.length && at + length <= span; ++length) {
                    uint32_t cost = base + bits[length + lh1_length_bias] + offset_cost;
                    if (cost < steps[at + length].cost) {
                        steps[at + length] = {cost, length, match.offset};
                    }
                }
            }
        }

        chosen.clear();
        for (size_t at = span; at > 0; at -= steps[at].length) {
            chosen.push_back({steps[at].length, steps[at].offset});
        }
        size_t position = start;
        for (auto step = chosen.rbegin(); step != chosen.rend(); ++step) {
            if (step->length == 1) {
                put_literal(encoder, data[position]);
            } else {
                put_match(encoder, *step);
            }
            position += step->length;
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
