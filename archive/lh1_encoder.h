// The "-lh1-" encoder: the exact inverse of the decoder. It walks the same
// adaptive Huffman model through the same states, so every code it writes
// is the one the decoder's tree will read at that point. Its parse is the
// cheapest path through the data (lh1_optimal_parse.h).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <vector>

// Told how many more bytes of the data have been packed since it was last
// told: after every 64 KiB or so, and once more where packing ends.
using Lh1Progress = std::function<void(size_t bytes)>;

struct Lh1Options {
    // Packing stops soon after the packed data pass this many bytes.
    size_t limit = std::numeric_limits<size_t>::max();
    Lh1Progress progress;
};

struct Lh1Packed {
    // Codes packed most significant bit first, the last byte holding the
    // last code bit and padded with zero bits. Empty data give no bytes.
    std::vector<uint8_t> bytes;
    // False when the packed data passed the limit, and packing stopped: bytes
    // then hold more than limit bytes, and only the codes of the data's start.
    bool complete;
};

// The most data one call packs: the match finder keeps positions in 32
// bits, as a member's size field holds sizes.
inline constexpr size_t lh1_largest_data = 0xFFFF0000U;

// Data larger than lh1_largest_data are refused with std::length_error.
Lh1Packed encode_lh1_limited(std::span<const uint8_t> data, const Lh1Options& options);

// The member's packed data, with no limit.
std::vector<uint8_t> encode_lh1(std::span<const uint8_t> data);
