// Packs codes into bytes most significant bit first, letting codes run on
// from one byte into the next without alignment.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class BitWriter {
  public:
    // Appends the low count bits of code, highest first.
    void put(uint32_t code, unsigned count)
    {
        while (count > 0) {
            --count;
            pending_ = static_cast<uint8_t>(static_cast<uint32_t>(pending_) << 1 | ((code >> count) & 1U));
            if (++pending_bits_ == 8) {
                bytes_.push_back(pending_);
                pending_ = 0;
                pending_bits_ = 0;
            }
        }
    }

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
    uint8_t pending_ = 0;
    unsigned pending_bits_ = 0;
};
