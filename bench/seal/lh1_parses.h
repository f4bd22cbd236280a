// The "-lh1-" parses that seal does not use, kept for the benchmark to set
// beside seal's: the greedy longest match, the lazy one, and the optimal
// parse with its refinements chosen one by one. They code through seal's
// own writer, so each gives a stream that unseal decodes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "archive/lh1_encoder.h"

enum class Lh1Parse {
    greedy,  // the longest match at each position
    lazy,    // the longest match, unless the next position starts a longer one
    optimal, // the cheapest path, priced by the adaptive codes it leads to
};

// Which refinements the optimal parse uses. As they stand they are seal's
// parse; the benchmark turns them off one at a time to show what each is
// worth, and adds the re-parse that seal leaves out.
struct Lh1Tuning {
    // Price every match length from 3 up to the longest, not only the
    // longest match and a literal.
    bool every_length = true;
    // Price each length with the nearest offset that reaches it, whose code
    // is shortest, not with the offset of the longest match.
    bool nearest_offset = true;
    // Re-parses priced by the model replayed over the parse before; 0 keeps
    // the first parse. The first re-parse gains nearly all that re-parsing
    // can, and only stretches near the data's start are re-parsed, where it
    // pays most; but with prices_ahead it gains nothing on the benchmark's
    // corpus (0.05% more bytes) for 15% more time on an image of 64 KiB, so
    // seal makes none.
    unsigned passes = 0;
    // Price a stretch by the weights that the model will about have at its
    // end (lh1_prices_ahead), not by those at its start.
    bool prices_ahead = true;
};

// The data packed by parse, the optimal parse with tuning's refinements
// (the other parses ignore them), with the options' limit and progress as
// seal's encode_lh1_limited takes them. Data larger than lh1_largest_data
// are refused with std::length_error.
Lh1Packed encode_lh1_parsed(std::span<const uint8_t> data, Lh1Parse parse, const Lh1Options& options,
                            const Lh1Tuning& tuning = {});

// The same with no limit.
std::vector<uint8_t> encode_lh1_tuned(std::span<const uint8_t> data, Lh1Parse parse, const Lh1Tuning& tuning = {});
