// Finds earlier occurrences of the bytes ahead within the "-lh1-" window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct Match {
    uint16_t length; // 3..60
    uint16_t offset; // as the decoder counts it: source = write position - offset - 1
};

// The search runs over the history that the decoder's window will hold: the
// spaces it primes positions 0..4035 with, then the member's data. The bytes
// that window positions 4036..4095 hold from an earlier member lie before
// those spaces and are never reachable from here.
class MatchFinder {
  public:
    explicit MatchFinder(std::span<const uint8_t> data, unsigned chain_limit = 1024);

    size_t data_size() const { return history_.size() - first_data_; }

    // The matches for the data at position (0-based), nearest first: each
    // entry is longer than the one before it, and its offset is the smallest
    // that reaches its length. Positions must be asked for in increasing
    // order; every position before the one asked for is indexed on the way.
    void find(size_t position, std::vector<Match>& matches);

  private:
    void index_up_to(size_t end);
    uint32_t hash_at(size_t index) const;

    std::vector<uint8_t> history_;
    size_t first_data_;
    std::vector<int32_t> head_;
    std::vector<int32_t> previous_;
    size_t indexed_ = 0;
    unsigned chain_limit_;
};
