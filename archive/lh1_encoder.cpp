#include "archive/lh1_encoder.h"

#include <algorithm>
#include <array>

#include "extractor/lh1_model.h"
#include "archive/bit_writer.h"
#include "archive/lh1_optimal_parse.h"
#include "archive/match_finder.h"

namespace {

// The optimal parse works through members longer than this in pieces of
// this size, which bounds its memory; each piece is priced by the model as
// the pieces before it left it. A 64 KiB image holds no longer member.
constexpr size_t optimal_piece = 65536;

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

struct Encoder {
    Lh1Model model;
    BitWriter bits;
};

// A symbol's code is the path from the root to its leaf: gathered from the
// leaf upwards, written from the root downwards. The model is then updated
// exactly as the decoder updates it after reading the symbol.
void put_symbol(Encoder& encoder, uint16_t symbol)
{
    const Lh1Model& model = encoder.model;
    std::array<uint8_t, lh1_node_count> path;
    size_t depth = 0;
    for (uint16_t node = model.parent[lh1_leaf_base + symbol]; node != lh1_root; node = model.parent[node]) {
        path[depth++] = static_cast<uint8_t>(node - model.child[model.parent[node]]);
    }
    while (depth > 0) {
        encoder.bits.put(path[--depth], 1);
    }
    update_model(&encoder.model, symbol);
}

void put_literal(Encoder& encoder, uint8_t byte)
{
    put_symbol(encoder, byte);
}

void put_match(Encoder& encoder, Match match)
{
    put_symbol(encoder, static_cast<uint16_t>(match.length + lh1_length_bias));
    const OffsetCode& upper = offset_codes[match.offset >> lh1_offset_low_bits];
    encoder.bits.put(upper.code, upper.length);
    encoder.bits.put(match.offset & 0x3FU, lh1_offset_low_bits);
}

void parse_greedy(Encoder& encoder, std::span<const uint8_t> data, MatchFinder& finder)
{
    std::vector<Match> matches;
    size_t position = 0;
    while (position < data.size()) {
        finder.find(position, matches);
        if (matches.empty()) {
            put_literal(encoder, data[position]);
            ++position;
        } else {
            put_match(encoder, matches.back());
            position += matches.back().length;
        }
    }
}

// One-step lazy evaluation: a match is put off by a literal when the next
// position starts a longer one.
void parse_lazy(Encoder& encoder, std::span<const uint8_t> data, MatchFinder& finder)
{
    std::vector<Match> here;
    std::vector<Match> next;
    size_t position = 0;
    finder.find(position, here);
    while (position < data.size()) {
        if (here.empty()) {
            put_literal(encoder, data[position]);
            ++position;
            if (position < data.size()) {
                finder.find(position, here);
            }
            continue;
        }
        if (position + 1 < data.size()) {
            finder.find(position + 1, next);
            if (!next.empty() && next.back().length > here.back().length) {
                put_literal(encoder, data[position]);
                ++position;
                here.swap(next);
                continue;
            }
        }
        Match chosen = here.back();
        put_match(encoder, chosen);
        position += chosen.length;
        if (position < data.size()) {
            finder.find(position, here);
        }
    }
}

void parse_optimal(Encoder& encoder, std::span<const uint8_t> data, MatchFinder& finder,
                   const Lh1Tuning& tuning)
{
    for (size_t start = 0; start < data.size(); start += optimal_piece) {
        std::span<const uint8_t> piece = data.subspan(start, std::min(optimal_piece, data.size() - start));
        size_t at = 0;
        for (const Lh1Step& step : optimal_parse(piece, start, encoder.model, finder, tuning)) {
            if (step.length == 1) {
                put_literal(encoder, piece[at]);
            } else {
                put_match(encoder, step);
            }
            at += step.length;
        }
    }
}

} // namespace

std::vector<uint8_t> encode_lh1(std::span<const uint8_t> data, Lh1Parse parse)
{
    return encode_lh1_tuned(data, parse, Lh1Tuning{});
}

std::vector<uint8_t> encode_lh1_tuned(std::span<const uint8_t> data, Lh1Parse parse, const Lh1Tuning& tuning)
{
    Encoder encoder{};
    build_initial_tree(&encoder.model);
    MatchFinder finder(data);
    switch (parse) {
    case Lh1Parse::greedy:
        parse_greedy(encoder, data, finder);
        break;
    case Lh1Parse::lazy:
        parse_lazy(encoder, data, finder);
        break;
    case Lh1Parse::optimal:
        parse_optimal(encoder, data, finder, tuning);
        break;
    }
    return encoder.bits.finish();
}
