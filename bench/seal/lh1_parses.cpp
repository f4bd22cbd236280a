#include "bench/seal/lh1_parses.h"

#include <algorithm>
#include <array>
#include <limits>

#include "archive/lh1_code_writer.h"
#include "archive/lh1_optimal_parse.h"
#include "archive/match_finder.h"
#include "extractor/lh1_model.h"

namespace {

// With re-parses asked for (Lh1Tuning::passes), only stretches that start
// this near the data's start are re-parsed: there the model, which starts
// with every symbol alike, is still far from what the data will make it,
// and the first parse misjudges the prices most. Further on a re-parse
// gains a few bytes in a megabyte for its time.
constexpr size_t reparsed_start = 16384;

void parse_greedy(Lh1CodeWriter& writer, std::span<const uint8_t> data)
{
    MatchFinder finder(data);
    std::vector<Match> matches;
    size_t position = 0;
    while (position < data.size() && !writer.over_limit()) {
        finder.find(position, matches);
        if (matches.empty()) {
            writer.put_literal(data[position]);
            ++position;
            writer.packed(1);
        } else {
            writer.put_match(matches.back());
            position += matches.back().length;
            writer.packed(matches.back().length);
        }
    }
}

// One-step lazy evaluation: a match is put off by a literal when the next
// position starts a longer one.
void parse_lazy(Lh1CodeWriter& writer, std::span<const uint8_t> data)
{
    MatchFinder finder(data);
    std::vector<Match> here;
    std::vector<Match> next;
    size_t position = 0;
    finder.find(position, here);
    while (position < data.size() && !writer.over_limit()) {
        if (here.empty()) {
            writer.put_literal(data[position]);
            ++position;
            writer.packed(1);
            if (position < data.size()) {
                finder.find(position, here);
            }
            continue;
        }
        if (position + 1 < data.size()) {
            finder.find(position + 1, next);
            if (!next.empty() && next.back().length > here.back().length) {
                writer.put_literal(data[position]);
                ++position;
                writer.packed(1);
                here.swap(next);
                continue;
            }
        }
        Match chosen = here.back();
        writer.put_match(chosen);
        position += chosen.length;
        writer.packed(chosen.length);
        if (position < data.size()) {
            finder.find(position, here);
        }
    }
}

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

// The prices of every symbol for the positions below end, from where the
// previous span stops. In an adaptive code one use more of a symbol costs,
// wherever it falls, about what the symbol's code costs at the end of the
// run of symbols it is counted in: dearer than that where it stands if it
// comes early, it makes each later code of the symbol shorter by about the
// difference. So a span runs to the next rebuild of the tree, which halves
// the counts, or to the end of the data, and its prices come from the leaf
// weights there.
struct PriceSpan {
    size_t end;
    Lh1Prices prices;
};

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
            prices->push_back({at, lh1_prices(model)});
        }
        uint16_t symbol = symbol_of(data, at, step);
        bits += symbol_code_bits(model, symbol);
        if (step.length > 1) {
            bits += lh1_offset_bits(step.offset);
        }
        update_model(&model, symbol);
        at += step.length;
    }
    prices->push_back({data.size(), lh1_prices(model)});
    return bits;
}

// seal's optimal_parse (archive/lh1_optimal_parse.cpp) with its refinements
// chosen by tuning and its prices in spans: the same steps as seal's with
// every refinement on and one span.
std::vector<Lh1Step> cheapest_path(std::span<const uint8_t> data, const MatchTable& matches,
                                   const std::vector<PriceSpan>& prices, const Lh1Tuning& tuning)
{
    size_t size = data.size();
    std::vector<uint64_t> nodes = lh1_parse_nodes(size);

    std::array<uint64_t, lh1_max_match + 1> length_ways{};
    auto price_lengths = [&length_ways](const Lh1Prices& of) {
        for (uint16_t length = lh1_min_match; length <= lh1_max_match; ++length) {
            length_ways[length] = lh1_way(of.of[length + lh1_length_bias], length, 0);
        }
    };
    size_t span = 0;
    price_lengths(prices[span].prices);
    for (size_t at = 0; at < size; ++at) {
        while (at >= prices[span].end && span + 1 < prices.size()) {
            ++span;
            price_lengths(prices[span].prices);
        }
        const std::array<uint16_t, lh1_symbol_count>& price = prices[span].prices.of;
        uint32_t base = static_cast<uint32_t>(nodes[at] >> 32);
        nodes[at + 1] = std::min(nodes[at + 1], lh1_way(base + price[data[at]], 1, 0));
        uint32_t first = matches.first[at];
        uint32_t end = matches.first[at + 1];
        size_t room = std::min<size_t>(size - at, lh1_max_match);
        if (first == end || room < lh1_min_match) {
            continue;
        }
        const Match& longest = matches.all[end - 1];
        if (!tuning.every_length) {
            first = end - 1;
        }
        uint16_t length = tuning.every_length
                              ? lh1_min_match
                              : std::min<uint16_t>(longest.length, static_cast<uint16_t>(room));
        uint64_t* ahead = &nodes[at];
        for (uint32_t index = first; index < end; ++index) {
            const Match& match = tuning.nearest_offset ? matches.all[index] : longest;
            uint64_t with_offset =
                lh1_way(base + lh1_price_scale * lh1_offset_bits(match.offset), 0, match.offset);
            uint16_t reach = std::min<uint16_t>(matches.all[index].length, static_cast<uint16_t>(room));
            for (; length <= reach; ++length) {
                ahead[length] = std::min(ahead[length], with_offset + length_ways[length]);
            }
        }
    }

    return lh1_steps_to_end(nodes);
}

// The first parse by the prices first; then, passes times, the model is
// replayed over the parse to see what the codes became and the data are
// parsed again with those prices, until that stops paying. start is the
// model when the first step is coded.
std::vector<Lh1Step> tuned_parse(std::span<const uint8_t> data, const MatchTable& matches,
                                 const Lh1Model& start, const Lh1Prices& first, const Lh1Tuning& tuning,
                                 unsigned passes)
{
    std::vector<PriceSpan> prices{{data.size(), first}};
    std::vector<Lh1Step> best = cheapest_path(data, matches, prices, tuning);
    if (passes == 0) {
        return best;
    }
    size_t best_bits = replay(data, best, start, &prices);
    size_t last_bits = best_bits;
    for (unsigned pass = 0; pass < passes; ++pass) {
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

// seal's walk in stretches, each stretch parsed as tuning chooses.
void parse_optimal(Lh1CodeWriter& writer, std::span<const uint8_t> data, const Lh1Tuning& tuning)
{
    Lh1RecentPrices recent;
    lh1_put_stretches(
        writer, data,
        [&writer, &recent, &tuning](std::span<const uint8_t> bytes, const MatchTable& matches, size_t start) {
            unsigned passes = start < reparsed_start ? tuning.passes : 0;
            if (tuning.prices_ahead && bytes.size() >= lh1_priced_ahead_from) {
                return tuned_parse(bytes, matches, writer.model(),
                                   lh1_prices_ahead(writer.model(), bytes, matches), tuning, passes);
            }
            return tuned_parse(bytes, matches, writer.model(), recent.of(writer), tuning, passes);
        });
}

} // namespace

Lh1Packed encode_lh1_parsed(std::span<const uint8_t> data, Lh1Parse parse, const Lh1Options& options,
                            const Lh1Tuning& tuning)
{
    Lh1CodeWriter writer(data, options);
    switch (parse) {
    case Lh1Parse::greedy:
        parse_greedy(writer, data);
        break;
    case Lh1Parse::lazy:
        parse_lazy(writer, data);
        break;
    case Lh1Parse::optimal:
        parse_optimal(writer, data, tuning);
        break;
    }
    return writer.finish();
}

std::vector<uint8_t> encode_lh1_tuned(std::span<const uint8_t> data, Lh1Parse parse, const Lh1Tuning& tuning)
{
    return encode_lh1_parsed(data, parse, Lh1Options{}, tuning).bytes;
}
