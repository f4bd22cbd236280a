// The "-lh1-" encoder: the exact inverse of the decoder. It walks the same
// adaptive Huffman model through the same states, so every code it writes
// is the one the decoder's tree will read at that point.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "archive/lh1_optimal_parse.h"

enum class Lh1Parse {
    greedy,  // the longest match at each position
    lazy,    // the longest match, unless the next position starts a longer one
    optimal, // the cheapest path, priced by the adaptive codes it leads to
};

// The member's packed data: codes packed most significant bit first, the
// last byte holding the last code bit and padded with zero bits. Empty data
// give no bytes.
std::vector<uint8_t> encode_lh1(std::span<const uint8_t> data, Lh1Parse parse = Lh1Parse::optimal);

// The same with the optimal parse's refinements chosen one by one, for
// measuring what each is worth; the other parses ignore them.
std::vector<uint8_t> encode_lh1_tuned(std::span<const uint8_t> data, Lh1Parse parse, const Lh1Tuning& tuning);
