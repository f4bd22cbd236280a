#include "archive/lh1_optimal_parse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// Prices are kept in sixteenths of a bit, fine enough that the fractional
// prices below rarely tie.
constexpr uint32_t price_scale = 16;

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

uint16_t symbol_of(std::span<const uint8_t> data, size_t at, const Lh1Step& step)
{
    return step.length == 1 ? data[at] : static_cast<uint16_t>(step.length + lh1_length_bias);
}

// The code length of symbol: the depth of its leaf.
unsigned symbol_code_bits(const Lh1Model& model, uint16_t symbol)
{
    unsigned depth = 0;
    for (uint16_t node = model.parent[lh1_leaf_base + symbol]; node != lh1_root; node = model.parent[node]) {
        ++depth;
    }
    return depth;
}

// The matches the finder offers at every position of the data, kept so
// that the data can be priced more than once.
struct MatchTable {
    std::vector<Match> all;
    std::vector<uint32_t> first; // entry at: where position at's matches begin in all

    void gather(MatchFinder& finder, size_t position, size_t size)
    {
        std::vector<Match> here;
        all.clear();
        first.assign(size + 1, 0);
        for (size_t at = 0; at < size; ++at) {
            first[at] = static_cast<uint32_t>(all.size());
            finder.find(position + at, here);
            for (Match match : here) {
                // A match may not run past the data; the last one reaches
                // its end, so the list stays ordered by length.
                match.length = static_cast<uint16_t>(std::min<size_t>(match.length, size - at));
                if (match.length >= lh1_min_match) {
                    all.push_back(match);
                }
            }
        }
        first[size] = static_cast<uint32_t>(all.size());
    }
};

// The prices of every symbol for the positions below end, from where the
// previous span stops. In an adaptive code one use more of a symbol costs,
// wherever it falls, about what the symbol's code costs at the end of the
// run of symbols it is counted in: dearer than that where it stands if it
// comes early, it makes each later code of the symbol shorter by about the
// difference. So a span runs to the next rebuild of the tree, which halves
// the counts, or to the end of the data, and its prices come from the leaf
// weights there, in fractions of a bit.
struct PriceSpan {
    size_t end;
    std::array<uint16_t, lh1_symbol_count> price;
};

PriceSpan prices_of_weights(const Lh1Model& model, size_t end)
{
    PriceSpan span{end, {}};
    double root = model.weight[lh1_root];
    for (uint16_t symbol = 0; symbol < lh1_symbol_count; ++symbol) {
        double leaf = model.weight[model.parent[lh1_leaf_base + symbol]];
        span.price[symbol] = static_cast<uint16_t>(std::lround(std::log2(root / leaf) * price_scale));
    }
    return span;
}

// Replays the model over the steps from start: the exact bits they take,
// and the price spans their run leaves behind.
size_t replay(std::span<const uint8_t> data, std::span<const Lh1Step> steps, const Lh1Model& start,
              std::vector<PriceSpan>* prices)
{
    Lh1Model model = start;
    prices->clear();
    size_t bits = 0;
    size_t at = 0;
    for (const Lh1Step& step : steps) {
        if (model.weight[lh1_root] == lh1_rebuild_weight) {
            prices->push_back(prices_of_weights(model, at));
        }
        uint16_t symbol = symbol_of(data, at, step);
        bits += symbol_code_bits(model, symbol);
        if (step.length > 1) {
            bits += lh1_offset_bits(step.offset);
        }
        update_model(&model, symbol);
        at += step.length;
    }
    prices->push_back(prices_of_weights(model, data.size()));
    return bits;
}

// The cheapest steps through the data for the given prices.
std::vector<Lh1Step> cheapest_path(std::span<const uint8_t> data, const MatchTable& matches,
                                   const std::vector<PriceSpan>& prices, const Lh1Tuning& tuning)
{
    struct Node {
        uint32_t cost;   // of the cheapest way here from the start
        uint16_t length; // of the last step on that way
        uint16_t offset;
    };
    size_t size = data.size();
    std::vector<Node> nodes;
    nodes.reserve(size + 1);
    nodes.push_back({0, 0, 0});
    nodes.resize(size + 1, Node{std::numeric_limits<uint32_t>::max(), 0, 0});

    size_t span = 0;
    for (size_t at = 0; at < size; ++at) {
        while (at >= prices[span].end && span + 1 < prices.size()) {
            ++span;
        }
        const std::array<uint16_t, lh1_symbol_count>& price = prices[span].price;
        uint32_t base = nodes[at].cost;
        uint32_t literal = base + price[data[at]];
        if (literal < nodes[at + 1].cost) {
            nodes[at + 1] = {literal, 1, 0};
        }
        uint32_t first = matches.first[at];
        uint32_t end = matches.first[at + 1];
        if (first == end) {
            continue;
        }
        const Match& longest = matches.all[end - 1];
        if (!tuning.every_length) {
            first = end - 1;
        }
        uint16_t length = tuning.every_length ? lh1_min_match : longest.length;
        for (uint32_t index = first; index < end; ++index) {
            const Match& match = tuning.nearest_offset ? matches.all[index] : longest;
            uint32_t with_offset = base + price_scale * lh1_offset_bits(match.offset);
            for (; length <= matches.all[index].length; ++length) {
                uint32_t cost = with_offset + price[length + lh1_length_bias];
                if (cost < nodes[at + length].cost) {
                    nodes[at + length] = {cost, length, match.offset};
                }
            }
        }
    }

    std::vector<Lh1Step> path;
    for (size_t at = size; at > 0; at -= nodes[at].length) {
        path.push_back({nodes[at].length, nodes[at].offset});
    }
    std::reverse(path.begin(), path.end());
    return path;
}

} // namespace

unsigned lh1_offset_bits(uint16_t offset)
{
    return offset_code_lengths[offset >> lh1_offset_low_bits] + lh1_offset_low_bits;
}

std::vector<Lh1Step> optimal_parse(std::span<const uint8_t> data, size_t position, const Lh1Model& start,
                                   MatchFinder& finder, const Lh1Tuning& tuning)
{
    MatchTable matches;
    matches.gather(finder, position, data.size());

    std::vector<PriceSpan> prices{prices_of_weights(start, data.size())};
    std::vector<Lh1Step> best = cheapest_path(data, matches, prices, tuning);
    size_t best_bits = replay(data, best, start, &prices);
    size_t last_bits = best_bits;
    for (unsigned pass = 0; pass < tuning.passes; ++pass) {
        std::vector<Lh1Step> path = cheapest_path(data, matches, prices, tuning);
        size_t bits = replay(data, path, start, &prices);
        if (bits < best_bits) {
            best_bits = bits;
            best = std::move(path);
        } else if (bits == last_bits) {
            break;
        }
        last_bits = bits;
    }
    return best;
}
