// Packs codes into bytes most significant bit first, letting codes run on
// from one byte into the next without alignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class BitWriter {
  public:
    // Appends the low count bits of code (count 0..32), highest first.
    void put(uint32_t code, unsigned count)
    {
        if (count == 0) {
            return;
        }
        // Fewer than 8 bits wait, so the 32 new ones fit beside them.
        pending_ = pending_ << count | (code & (~uint64_t{0} >> (64 - count)));
        pending_bits_ += count;
        while (pending_bits_ >= 8) {
            pending_bits_ -= 8;
            bytes_.push_back(static_cast<uint8_t>(pending_ >> pending_bits_));
        }
        pending_ &= (uint64_t{1} << pending_bits_) - 1;
    }

    // The bytes the codes so far take, a last partial one included.
    size_t size() const { return bytes_.size() + (pending_bits_ > 0 ? 1 : 0); }

    // The packed bytes; a last partial byte is filled up with zero bits, so
    // the stream ends with the byte that holds its last code bit.
    std::vector<uint8_t> finish()
    {
        if (pending_bits_ > 0) {
            bytes_.push_back(static_cast<uint8_t>(pending_ << (8 - pending_bits_)));
            pending_ = 0;
            pending_bits_ = 0;
        }
        return std::move(bytes_);
    }

  private:
    std::vector<uint8_t> bytes_;
    uint64_t pending_ = 0;
    unsigned pending_bits_ = 0;
};
