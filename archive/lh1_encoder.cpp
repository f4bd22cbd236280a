#include "archive/lh1_encoder.h"

#include <array>
#include <stdexcept>
#include <string>

#include "archive/lh1_code_writer.h"
#include "archive/lh1_optimal_parse.h"

namespace {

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

} // namespace

Lh1CodeWriter::Lh1CodeWriter(std::span<const uint8_t> data, const Lh1Options& options)
    : model_{}, limit_(options.limit), progress_(options.progress)
{
    if (data.size() > lh1_largest_data) {
        throw std::length_error("-lh1- data of " + std::to_string(data.size()) +
                                " bytes, more than one call packs");
    }
    build_initial_tree(&model_);
}

// A symbol's code is the path from the root to its leaf: gathered from the
// leaf upwards, written from the root downwards. The model is then updated
// exactly as the decoder updates it after reading the symbol. The tree keeps
// every leaf's weight at least 1 and the root's at most 32768, and the
// weights of a path from a leaf grow at least as fast as Fibonacci numbers,
// so no path is longer than about 23 nodes.
//
// Children are a pair of nodes 2k and 2k + 1 (the initial tree and the
// rebuild pair them so, and an update exchanges only what two nodes hold),
// so a node's bit on the path is its number's lowest bit.
void Lh1CodeWriter::put_symbol(uint16_t symbol)
{
    uint64_t code = 0;
    unsigned depth = 0;
    for (uint16_t node = model_.parent[lh1_leaf_base + symbol]; node != lh1_root; node = model_.parent[node]) {
        code |= static_cast<uint64_t>(node & 1U) << depth;
        ++depth;
    }
    if (depth > 32) {
        bits_.put(static_cast<uint32_t>(code >> 32), depth - 32);
        depth = 32;
    }
    bits_.put(static_cast<uint32_t>(code), depth);
    update_model(&model_, symbol);
    ++symbols_;
}

void Lh1CodeWriter::put_match(Match match)
{
    put_symbol(static_cast<uint16_t>(match.length + lh1_length_bias));
    const OffsetCode& upper = offset_codes[match.offset >> lh1_offset_low_bits];
    bits_.put(static_cast<uint32_t>(upper.code) << lh1_offset_low_bits | (match.offset & 0x3FU),
              upper.length + lh1_offset_low_bits);
}

void Lh1CodeWriter::report()
{
    if (unreported_ > 0 && progress_) {
        progress_(unreported_);
    }
    unreported_ = 0;
}

Lh1Packed Lh1CodeWriter::finish()
{
    report();
    bool complete = !over_limit();
    return {bits_.finish(), complete};
}

// Each stretch priced ahead, or by the recent prices when it is short.
Lh1Packed encode_lh1_limited(std::span<const uint8_t> data, const Lh1Options& options)
{
    Lh1CodeWriter writer(data, options);
    Lh1RecentPrices recent;
    lh1_put_stretches(writer, data, [&writer, &recent](std::span<const uint8_t> bytes, const MatchTable& matches,
                                                       size_t) {
        if (bytes.size() >= lh1_priced_ahead_from) {
            return optimal_parse(bytes, matches, lh1_prices_ahead(writer.model(), bytes, matches));
        }
        return optimal_parse(bytes, matches, recent.of(writer));
    });
    return writer.finish();
}

std::vector<uint8_t> encode_lh1(std::span<const uint8_t> data)
{
    return encode_lh1_limited(data, Lh1Options{}).bytes;
}
