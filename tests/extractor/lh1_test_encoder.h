// An "-lh1-" encoder for tests and benchmarks, written from the format's
// description: it codes each symbol by walking the shared model from the
// symbol's leaf up to the root, and each offset from the ranges of the
// canonical offset code (not from the decoder's tables).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "extractor/lh1_model.h"

namespace lh1_test {

// Packs bits most significant first, as the decoder reads them.
class BitWriter {
  public:
    void put(uint32_t value, int count);
    size_t bit_count() const { return bit_count_; }
    // The bits so far; the unused bits of the last byte are set to pad_bit.
    std::vector<uint8_t> bytes(int pad_bit = 1) const;

  private:
    std::vector<uint8_t> bytes_;
    size_t bit_count_ = 0;
};

// One code of a stream: a literal byte, or a match of 3..60 bytes whose
// source lies offset + 1 bytes behind the write position.
struct Code {
    uint16_t symbol;
    uint16_t offset;
};
Code literal(uint8_t byte);
Code match(uint16_t length, uint16_t offset);

// The bits of symbol's code in model as it stands, root first.
std::vector<int> symbol_code(const Lh1Model& model, uint16_t symbol);

// Length in bits (3..8) and value of the code of an offset's upper six bits.
struct OffsetCode {
    int length;
    uint32_t value;
};
OffsetCode offset_high_code(uint16_t high);

class Encoder {
  public:
    Encoder() { build_initial_tree(&model_); }

    // Writes symbol's code, then counts it in the model as the decoder will.
    void put_symbol(uint16_t symbol);
    void put_offset(uint16_t offset);
    void put(const Code& code);

    const Lh1Model& model() const { return model_; }
    BitWriter bits;

  private:
    Lh1Model model_;
};

// A whole member's stream for codes; unused bits of the last byte are ones.
std::vector<uint8_t> encode(const std::vector<Code>& codes);

// Greedy LZSS parse of data into codes, matching only within data itself.
std::vector<Code> parse(const std::vector<uint8_t>& data);

} // namespace lh1_test
