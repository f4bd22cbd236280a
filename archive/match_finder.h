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
//
// The positions of the last 4096 bytes are kept in binary search trees, one
// per hash of their first four bytes, ordered by the bytes that follow
// each position and with newer positions above older ones. Finding the
// matches at a position is the walk that inserts it as the new root: the
// walk meets, for every length from four on, the nearest position that
// matches at least that far, and it costs about the depth of the tree
// rather than the number of earlier positions with the same hash. The
// nearest match of three bytes comes from a chain of the positions with
// the same hash of three, newest first, most often its first entry: trees
// of three bytes would be deeper, their walks passing many positions that
// match three bytes and no more.
//
// The data are read where they lie, not copied: only the primed spaces and
// the first window of data, which matches reach back from into the spaces,
// are kept in a buffer of the finder's own. Positions are kept in 32 bits:
// the data must be a little shorter than 4 GiB (lh1_largest_data).
class MatchFinder {
  public:
    explicit MatchFinder(std::span<const uint8_t> data);

    size_t data_size() const { return data_.size(); }

    // The matches for the data at position (0-based), nearest first: each
    // entry is longer than the one before it, and its offset is the smallest
    // that reaches its length. Each position may be asked for once, in
    // increasing order; the positions skipped are indexed on the way, but
    // after a longest match of an offset below 256 only the last 8 of them:
    // the others repeat positions a period before them, which stay indexed.
    void find(size_t position, std::vector<Match>& matches);
    // The same, the matches put after those that matches holds already.
    void find_more(size_t position, std::vector<Match>& matches);

    // The positions put into the trees so far.
    size_t inserted() const { return inserted_; }

  private:
    // History positions (index): 0..4035 the spaces, then the data.
    void insert(size_t index, std::vector<Match>* matches);
    void chain_three(size_t index, const uint8_t* history, size_t shift, size_t limit,
                     std::vector<Match>* matches);

    std::span<const uint8_t> data_;
    std::vector<uint8_t> head_;   // history positions up to the first window and a match past it
    std::vector<uint32_t> root_;  // per hash of four bytes: the newest position, or none
    std::vector<uint32_t> below_; // per position slot: its smaller and its larger subtree
    std::vector<uint32_t> newest_three_; // per hash of three bytes: the newest position, or none
    std::vector<uint32_t> older_three_;  // per position slot: the one before it with its hash of three
    size_t indexed_;              // the next position to index
    static constexpr uint16_t no_offset = 0xFFFF;
    uint16_t last_offset_ = no_offset; // of the longest match at the position asked for last
    size_t inserted_ = 0;
};
