// The cheapest parse of data into "-lh1-" literals and matches. The symbol
// codes adapt after every symbol, so no price is known in advance: the parse
// is priced by the weights that the model will about have once the data are
// coded (lh1_prices_ahead), and every match length is priced with the
// nearest offset that reaches it, whose code is shortest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "archive/match_finder.h"
#include "extractor/lh1_model.h"

// The matches that the finder offers at each position of a stretch of
// data, kept so that the stretch can be priced more than once.
struct MatchTable {
    std::vector<Match> all;
    std::vector<uint32_t> first{0}; // entry at: where position at's matches begin in all; one more ends them

    size_t size() const { return first.size() - 1; }
    void clear()
    {
        all.clear();
        first.assign(1, 0);
    }
    // Adds the matches that finder finds at position as the next
    // position's, and gives the longest (of length 0 when there is none).
    Match add_found(MatchFinder& finder, size_t position)
    {
        size_t before = all.size();
        finder.find_more(position, all);
        first.push_back(static_cast<uint32_t>(all.size()));
        return all.size() > before ? all.back() : Match{0, 0};
    }
    // Takes the last position added out again.
    void drop_last()
    {
        first.pop_back();
        all.resize(first.back());
    }
};

// One step of a parse: a literal (length 1; the offset is unused) or a match.
using Lh1Step = Match;

// Prices are kept in sixteenths of a bit, fine enough that the fractional
// prices rarely tie.
inline constexpr uint32_t lh1_price_scale = 16;

// What each symbol's code costs by a model's weights, log2(root / leaf), in
// fractions of a bit.
struct Lh1Prices {
    std::array<uint16_t, lh1_symbol_count> of;
};

Lh1Prices lh1_prices(const Lh1Model& model);

// The prices by the weights that the model will about have after coding the
// data: its weights now, one more for each symbol of the longest-match
// parse of the data. In an adaptive code a symbol's use costs about what
// its code costs at the end of the run of symbols it is counted in, so
// these suit a parse of the data better than the model's present prices,
// the more so where the data's make-up changes.
Lh1Prices lh1_prices_ahead(const Lh1Model& model, std::span<const uint8_t> data, const MatchTable& matches);

// The cheapest parse of data by prices, with the matches found at each of
// its positions (a match may run past the data's end: the parse cuts it
// there). The steps' lengths add up to data.size(), and each match repeats
// bytes that the decoder's window holds at that point.
std::vector<Lh1Step> optimal_parse(std::span<const uint8_t> data, const MatchTable& matches,
                                   const Lh1Prices& prices);

// The parse's graph, for optimal_parse and the benchmark's variants of it:
// a node per position holds the cost of the cheapest way to it from the
// start in its upper half, and the length and offset of the last step on
// that way below, so that the cheaper of two ways is the smaller number,
// found without a branch, which would be as good as random here.
inline uint64_t lh1_way(uint32_t cost, uint16_t length, uint16_t offset)
{
    return static_cast<uint64_t>(cost) << 32 | static_cast<uint32_t>(length) << 16 | offset;
}

// The nodes of a parse of size bytes: the start reached at no cost, the
// other positions not yet reached.
std::vector<uint64_t> lh1_parse_nodes(size_t size);

// The steps of the cheapest way to the last node, in order.
std::vector<Lh1Step> lh1_steps_to_end(std::span<const uint64_t> nodes);

// log2 of a weight (1 or more) in 1/4096ths of a bit, from the position of
// its leading bit and a table of the 9 bits below it: what prices are made of.
uint32_t lh1_log2_of_weight(uint32_t weight);

// The bits of the code of a match offset, 9..14: nearer offsets take fewer.
unsigned lh1_offset_bits(uint16_t offset);
