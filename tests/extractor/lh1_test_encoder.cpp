/*
 * Turns bytes into an -lh1- bit stream in two stages. A greedy parse over hash chains yields
 * literals and matches, and an encoder then writes them as symbols from an adaptive tree, with a
 * fixed prefix code for match offsets. The tree changes after each symbol, so the codes must be
 * written in stream order and an encoder serves a single stream. The bits gather in one writer,
 * and encode takes the finished bytes from it at the end.
 */
#include "tests/extractor/lh1_test_encoder.h"

#include <algorithm>
#include <cassert>

namespace lh1_test {

// A byte is appended only when the bit count is a multiple of 8, so the bits not yet written are 0
// and an OR is enough to set one. On an empty writer put(5, 3) leaves the byte 0xA0.
void BitWriter::put(uint32_t value, int count)
{
    for (int bit = count - 1; bit >= 0; --bit) {
        if (bit_count_ % 8 == 0) {
            bytes_.push_back(0);
        }
        if ((value >> bit) & 1U) {
            bytes_.back() = static_cast<uint8_t>(bytes_.back() | 0x80U >> (bit_count_ % 8));
        }
        ++bit_count_;
    }
}

std::vector<uint8_t> BitWriter::bytes(int pad_bit) const
{
    std::vector<uint8_t> out = bytes_;
    // On a byte boundary there is nothing to pad: the mask would be 0xFF and overwrite the last
    // full byte, and an empty writer has no last byte. After 3 bits the mask is 0x1F.
    if (pad_bit != 0 && bit_count_ % 8 != 0) {
        out.back() = static_cast<uint8_t>(out.back() | (0xFFU >> (bit_count_ % 8)));
    }
    return out;
}

Code literal(uint8_t byte)
{
    return Code{byte, 0};
}

Code match(uint16_t length, uint16_t offset)
{
    assert(length >= 3 && length <= 60 && offset < 4096);
    // Matches take the symbols after the 256 literals: length 3 becomes 256 and length 60 becomes
    // 313.
    return Code{static_cast<uint16_t>(length + 253), offset};
}

std::vector<int> symbol_code(const Lh1Model& model, uint16_t symbol)
{
    std::vector<int> code;
    // The parent of a leaf is kept at 627 + symbol, and 626 is the root. Siblings are neighbours,
    // so a node's distance from its parent's first child is its bit; the bits come leaf first and
    // are reversed below.
    uint16_t node = model.parent[627 + symbol];
    while (node != 626) {
        uint16_t up = model.parent[node];
        code.push_back(node - model.child[up]);
        node = up;
    }
    std::reverse(code.begin(), code.end());
    return code;
}

OffsetCode offset_high_code(uint16_t high)
{
    // Rows of the canonical code: the first value of a code length and that
    // length. Codes of one length are consecutive; each length's first code
    // follows the last code of the length before, shifted by one bit.
    struct Row {
        uint16_t first_high;
        int length;
    };
    // The last row is only an end mark: it bounds the values of the row before it and is never
    // returned.
    static const Row rows[] = {{0, 3}, {1, 4}, {4, 5}, {12, 6}, {24, 7}, {48, 8}, {64, 8}};
    assert(high < 64);
    uint32_t code = 0;
    for (int row = 0; row < 6; ++row) {
        if (high < rows[row + 1].first_high) {
            return OffsetCode{rows[row].length, code + (high - rows[row].first_high)};
        }
        // For high = 5 the code goes from 0 to (0 + 1) << 1 = 2, then to (2 + 3) << 1 = 10. The
        // row that starts at 4 then gives 10 + 1 = 11 in 5 bits, 01011.
        code = (code + rows[row + 1].first_high - rows[row].first_high)
               << (rows[row + 1].length - rows[row].length);
    }
    return OffsetCode{0, 0};
}

void Encoder::put_symbol(uint16_t symbol)
{
    for (int bit : symbol_code(model_, symbol)) {
        bits.put(static_cast<uint32_t>(bit), 1);
    }
    // The update must follow the bits: a decoder learns the symbol only by reading its code in the
    // tree as it was before.
    update_model(&model_, symbol);
}

void Encoder::put_offset(uint16_t offset)
{
    OffsetCode high = offset_high_code(static_cast<uint16_t>(offset >> 6));
    bits.put(high.value, high.length);
    bits.put(offset & 0x3FU, 6);
}

void Encoder::put(const Code& code)
{
    put_symbol(code.symbol);
    if (code.symbol >= 256) {
        put_offset(code.offset);
    }
}

std::vector<uint8_t> encode(const std::vector<Code>& codes)
{
    Encoder encoder;
    for (const Code& code : codes) {
        encoder.put(code);
    }
    return encoder.bits.bytes();
}

std::vector<Code> parse(const std::vector<uint8_t>& data)
{
    constexpr size_t hash_size = 1 << 14;
    constexpr size_t none = SIZE_MAX;
    std::vector<size_t> head(hash_size, none);
    std::vector<size_t> previous(data.size(), none);
    auto hash_at = [&](size_t at) {
        // Different triples can share a hash, so a chain entry is just a candidate; the byte
        // comparison below decides.
        size_t h = size_t{data[at]} << 8 ^ size_t { data[at + 1] } << 4 ^ size_t { data[at + 2] };
        return h & (hash_size - 1);
    };
    auto insert = [&](size_t at) {
        if (at + 2 < data.size()) {
            size_t h = hash_at(at);
            previous[at] = head[h];
            head[h] = at;
        }
    };

    std::vector<Code> codes;
    size_t at = 0;
    while (at < data.size()) {
        size_t best_length = 0;
        size_t best_distance = 0;
        if (at + 2 < data.size()) {
            size_t limit = std::min<size_t>(60, data.size() - at);
            int steps = 0;
            // Chains run from the newest position to older ones, so the search can stop at the
            // first distance above 4096. The cap of 256 steps bounds the time on repetitive data.
            for (size_t from = head[hash_at(at)]; from != none && at - from <= 4096 && steps < 256;
                 from = previous[from], ++steps) {
                size_t length = 0;
                // The source may run into the bytes being matched: "aaaaaa" becomes one literal
                // and a match of length 5 with offset 0.
                while (length < limit && data[from + length] == data[at + length]) {
                    ++length;
                }
                // Strictly longer, so among equal lengths the nearest source wins.
                if (length > best_length) {
                    best_length = length;
                    best_distance = at - from;
                }
            }
        }
        size_t step = 1;
        if (best_length >= 3) {
            codes.push_back(
                match(static_cast<uint16_t>(best_length), static_cast<uint16_t>(best_distance - 1)));
            step = best_length;
        } else {
            codes.push_back(literal(data[at]));
        }
        // Positions inside a match are entered too, so later matches can start there.
        for (size_t i = 0; i < step; ++i) {
            insert(at + i);
        }
        at += step;
    }
    return codes;
}

} // namespace lh1_test
