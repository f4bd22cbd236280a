#include "archive/lh1_optimal_parse.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

namespace {

// The code length of each offset's upper six bits, from the decoder's tables.
std::array<uint8_t, 64> make_offset_code_lengths()
{
    std::array<uint8_t, 64> lengths{};
    for (size_t entry = 0; entry < 256; ++entry) {
        lengths[OffsetHighTable[entry]] = static_cast<uint8_t>(OffsetLengthTable[entry]);
    }
    return lengths;
}

const std::array<uint8_t, 64> offset_code_lengths = make_offset_code_lengths();

// log2 of a weight in 1/4096ths of a bit, from the position of its leading
// bit and a table of the 9 bits below it: within a few thousandths of a
// bit, far finer than the prices need.
constexpr unsigned log_fraction_bits = 12;
constexpr unsigned mantissa_bits = 9;

using LogMantissas = std::array<uint16_t, 1U << mantissa_bits>;

// log2 of x, 1 <= x < 2, a bit at a time: x squared is 2 or more where the
// next bit is 1. Computed by the compiler, so that seal needs no maths
// library, whose loading costs every start; the bits past the 30th never
// round the table's values.
constexpr double log2_below_two(double x)
{
    double log = 0;
    double bit = 1;
    for (int place = 0; place < 40; ++place) {
        x *= x;
        bit /= 2;
        if (x >= 2) {
            x /= 2;
            log += bit;
        }
    }
    return log;
}

constexpr LogMantissas make_log_mantissas()
{
    LogMantissas table{};
    for (size_t index = 0; index < table.size(); ++index) {
        double mantissa = 1.0 + (static_cast<double>(index) + 0.5) / static_cast<double>(table.size());
        table[index] = static_cast<uint16_t>(log2_below_two(mantissa) * (1U << log_fraction_bits) + 0.5);
    }
    return table;
}

constexpr LogMantissas log_mantissas = make_log_mantissas();

// The prices by a root's weight and each symbol's leaf weight.
template <typename LeafWeight> Lh1Prices prices_of_weights(uint32_t root_weight, LeafWeight leaf_weight)
{
    constexpr unsigned to_price = log_fraction_bits - std::countr_zero(lh1_price_scale);
    Lh1Prices prices{};
    uint32_t root = lh1_log2_of_weight(root_weight);
    for (uint16_t symbol = 0; symbol < lh1_symbol_count; ++symbol) {
        uint32_t leaf = lh1_log2_of_weight(leaf_weight(symbol));
        prices.of[symbol] = static_cast<uint16_t>((root - leaf + (1U << to_price >> 1)) >> to_price);
    }
    return prices;
}

} // namespace

uint32_t lh1_log2_of_weight(uint32_t weight)
{
    unsigned exponent = static_cast<unsigned>(std::bit_width(weight)) - 1;
    uint32_t normalised = weight << (31 - exponent); // the leading bit at bit 31
    return exponent << log_fraction_bits |
           log_mantissas[normalised >> (31 - mantissa_bits) & ((1U << mantissa_bits) - 1)];
}

unsigned lh1_offset_bits(uint16_t offset)
{
    return offset_code_lengths[offset >> lh1_offset_low_bits] + lh1_offset_low_bits;
}

// The cheapest steps through the data; a match is cut where the data end.
std::vector<Lh1Step> optimal_parse(std::span<const uint8_t> data, const MatchTable& matches,
                                   const Lh1Prices& prices)
{
    size_t size = data.size();
    std::vector<uint64_t> nodes = lh1_parse_nodes(size);

    // The price of each match length's symbol with the length, as a way
    // with no offset: a match's way is this plus its offset's price and the
    // offset, one addition for each length it reaches.
    const std::array<uint16_t, lh1_symbol_count>& price = prices.of;
    std::array<uint64_t, lh1_max_match + 1> length_ways{};
    for (uint16_t length = lh1_min_match; length <= lh1_max_match; ++length) {
        length_ways[length] = lh1_way(price[length + lh1_length_bias], length, 0);
    }
    for (size_t at = 0; at < size; ++at) {
        uint32_t base = static_cast<uint32_t>(nodes[at] >> 32);
        nodes[at + 1] = std::min(nodes[at + 1], lh1_way(base + price[data[at]], 1, 0));
        uint32_t first = matches.first[at];
        uint32_t end = matches.first[at + 1];
        size_t room = std::min<size_t>(size - at, lh1_max_match);
        if (first == end || room < lh1_min_match) {
            continue;
        }
        // Each length priced with the nearest offset that reaches it: the
        // matches come nearest first, each longer than the one before.
        uint16_t length = lh1_min_match;
        uint64_t* ahead = &nodes[at];
        for (uint32_t index = first; index < end; ++index) {
            const Match& match = matches.all[index];
            uint64_t with_offset =
                lh1_way(base + lh1_price_scale * lh1_offset_bits(match.offset), 0, match.offset);
            uint16_t reach = std::min<uint16_t>(match.length, static_cast<uint16_t>(room));
            for (; length <= reach; ++length) {
                ahead[length] = std::min(ahead[length], with_offset + length_ways[length]);
            }
        }
    }

    return lh1_steps_to_end(nodes);
}

std::vector<uint64_t> lh1_parse_nodes(size_t size)
{
    std::vector<uint64_t> nodes;
    nodes.reserve(size + 1);
    nodes.push_back(0);
    nodes.resize(size + 1, std::numeric_limits<uint64_t>::max());
    return nodes;
}

std::vector<Lh1Step> lh1_steps_to_end(std::span<const uint64_t> nodes)
{
    std::vector<Lh1Step> path;
    for (size_t at = nodes.size() - 1; at > 0;) {
        Lh1Step step{static_cast<uint16_t>(nodes[at] >> 16), static_cast<uint16_t>(nodes[at])};
        path.push_back(step);
        at -= step.length;
    }
    std::reverse(path.begin(), path.end());
    return path;
}

Lh1Prices lh1_prices(const Lh1Model& model)
{
    return prices_of_weights(model.weight[lh1_root], [&model](uint16_t symbol) {
        return model.weight[model.parent[lh1_leaf_base + symbol]];
    });
}

Lh1Prices lh1_prices_ahead(const Lh1Model& model, std::span<const uint8_t> data, const MatchTable& matches)
{
    std::array<uint32_t, lh1_symbol_count> weight;
    for (uint16_t symbol = 0; symbol < lh1_symbol_count; ++symbol) {
        weight[symbol] = model.weight[model.parent[lh1_leaf_base + symbol]];
    }
    uint32_t root = model.weight[lh1_root];
    for (size_t at = 0; at < data.size(); ++root) {
        size_t room = std::min<size_t>(data.size() - at, lh1_max_match);
        uint32_t end = matches.first[at + 1];
        if (matches.first[at] == end || room < lh1_min_match) {
            ++weight[data[at]];
            ++at;
        } else {
            size_t length = std::min<size_t>(matches.all[end - 1].length, room);
            ++weight[length + lh1_length_bias];
            at += length;
        }
    }
    return prices_of_weights(root, [&weight](uint16_t symbol) { return weight[symbol]; });
}
