// The cheapest parse of data into "-lh1-" literals and matches. The symbol
// codes adapt after every symbol, so no price is known in advance: the parse
// is priced, the model is replayed over it to see what the codes became,
// and the data are parsed again with those prices, until that stops paying.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "extractor/lh1_model.h"
#include "archive/match_finder.h"

// Which refinements the parse uses. Every one is on for seal; the benchmark
// turns them off one at a time to show what each is worth.
struct Lh1Tuning {
    // Price every match length from 3 up to the longest, not only the
    // longest match and a literal.
    bool every_length = true;
    // Price each length with the nearest offset that reaches it, whose code
    // is shortest, not with the offset of the longest match.
    bool nearest_offset = true;
    // Re-parses priced by the replayed model; 0 keeps the first parse, which
    // is priced by the codes of the model at the start.
    unsigned passes = 8;
};

// One step of a parse: a literal (length 1; the offset is unused) or a match.
using Lh1Step = Match;

// The parse of data, which start at the given 0-based position of the data
// the finder was made for; start is the model when the first step is coded.
// The steps' lengths add up to data.size(), and each match repeats bytes
// that the decoder's window holds at that point.
std::vector<Lh1Step> optimal_parse(std::span<const uint8_t> data, size_t position, const Lh1Model& start,
                                   MatchFinder& finder, const Lh1Tuning& tuning);

// The bits of the code of a match offset, 9..14: nearer offsets take fewer.
unsigned lh1_offset_bits(uint16_t offset);
