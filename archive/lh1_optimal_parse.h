// The cheapest parse of data into "-lh1-" literals and matches. The symbol
// codes adapt after every symbol, so no price is known in advance: the parse
// is priced, the model is replayed over it to see what the codes became,
// and the data are parsed again with those prices, until that stops paying.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "extractor/lh1_model.h"
#include "archive/match_finder.h"

// Which refinements the parse uses. All but the re-parse are on for seal;
// the benchmark turns them off one at a time to show what each is worth.
struct Lh1Tuning {
    // Price every match length from 3 up to the longest, not only the
    // longest match and a literal.
    bool every_length = true;
    // Price each length with the nearest offset that reaches it, whose code
    // is shortest, not with the offset of the longest match.
    bool nearest_offset = true;
    // Re-parses priced by the replayed model; 0 keeps the first parse. The
    // first re-parse gains nearly all that re-parsing can, and the encoder
    // re-parses only near the data's start, where it pays most; but with
    // prices_ahead that is some 0.02% on the benchmark's corpus for 15%
    // more time on an image of 64 KiB, so seal makes none.
    unsigned passes = 0;
    // Price the encoder's first parse of a stretch by the weights that the
    // model will about have at the stretch's end (lh1_prices_ahead), not by
    // those at its start.
    bool prices_ahead = true;
};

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

// The parse of data, with the matches found at each of its positions (a
// match may run past the data's end: the parse cuts it there); start is the
// model when the first step is coded, first the prices of the first parse,
// from start or from a model a little before it. The steps' lengths add up
// to data.size(), and each match repeats bytes that the decoder's window
// holds at that point.
std::vector<Lh1Step> optimal_parse(std::span<const uint8_t> data, const MatchTable& matches,
                                   const Lh1Model& start, const Lh1Prices& first, const Lh1Tuning& tuning);

// The bits of the code of a match offset, 9..14: nearer offsets take fewer.
unsigned lh1_offset_bits(uint16_t offset);
