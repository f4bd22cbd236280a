#include "archive/match_finder.h"

#include <algorithm>

#include "extractor/lh1_model.h"

namespace {

constexpr unsigned hash_bits = 15;
constexpr uint32_t hash_mask = (1U << hash_bits) - 1;
constexpr size_t longest_distance = lh1_window_size; // offset 4095

// Tree links are kept per slot, position modulo slot_count. A walk never
// goes further back than the window, so no slot it reads has been taken
// over by a newer position.
constexpr size_t slot_count = 2 * lh1_window_size;

// A bound on one walk, met only by data built to make the trees deep. The
// positions below a walk that stops there are dropped from the tree.
constexpr unsigned deepest_walk = 1024;

} // namespace

MatchFinder::MatchFinder(std::span<const uint8_t> data)
    : history_(lh1_first_position, lh1_window_fill), first_data_(lh1_first_position),
      root_(size_t{1} << hash_bits, -1), below_(2 * slot_count, -1)
{
    history_.insert(history_.end(), data.begin(), data.end());
}

uint32_t MatchFinder::hash_at(size_t index) const
{
    uint32_t value = static_cast<uint32_t>(history_[index]) << 10 ^
                     static_cast<uint32_t>(history_[index + 1]) << 5 ^
                     static_cast<uint32_t>(history_[index + 2]);
    return (value * 2654435761U) >> (32 - hash_bits) & hash_mask;
}

// Makes index the root of its hash's tree. On the way down, each position
// met is compared with the bytes at index and hung to the left of the new
// root if it sorts below them, to the right otherwise, so the tree stays
// ordered; the walk follows the subtree on the side of index. Positions are
// met newest first, so the first one to match at least a given length is
// the nearest that does.
void MatchFinder::insert(size_t index, std::vector<Match>* matches)
{
    size_t limit = std::min<size_t>(lh1_max_match, history_.size() - index);
    if (limit < lh1_min_match) {
        return;
    }
    uint32_t hash = hash_at(index);
    int32_t candidate = root_[hash];
    root_[hash] = static_cast<int32_t>(index);

    size_t slot = 2 * (index % slot_count);
    int32_t* smaller = &below_[slot];    // where the next position below index goes
    int32_t* larger = &below_[slot + 1]; // where the next position above index goes
    // Every position left to meet sorts between the last one hung to the
    // left and the last one hung to the right, so it agrees with index in
    // as many bytes as the lesser of those two did.
    size_t smaller_agrees = 0;
    size_t larger_agrees = 0;
    size_t best = lh1_min_match - 1;
    const uint8_t* ahead = &history_[index];

    for (unsigned walked = 0;; ++walked) {
        if (candidate < 0 || index - static_cast<size_t>(candidate) > longest_distance ||
            walked == deepest_walk) {
            *smaller = -1;
            *larger = -1;
            return;
        }
        size_t older = static_cast<size_t>(candidate);
        int32_t* pair = &below_[2 * (older % slot_count)];
        const uint8_t* source = &history_[older];
        size_t length = std::min(smaller_agrees, larger_agrees);
        while (length < limit && source[length] == ahead[length]) {
            ++length;
        }
        if (length > best) {
            best = length;
            if (matches != nullptr) {
                matches->push_back({static_cast<uint16_t>(length), static_cast<uint16_t>(index - older - 1)});
            }
        }
        if (length == limit) {
            // Older agrees as far as any match can reach, so index, being
            // nearer, replaces it and takes over its subtrees.
            *smaller = pair[0];
            *larger = pair[1];
            return;
        }
        if (source[length] < ahead[length]) {
            *smaller = candidate;
            smaller = &pair[1];
            candidate = pair[1];
            smaller_agrees = length;
        } else {
            *larger = candidate;
            larger = &pair[0];
            candidate = pair[0];
            larger_agrees = length;
        }
    }
}

void MatchFinder::find(size_t position, std::vector<Match>& matches)
{
    matches.clear();
    size_t here = first_data_ + position;
    for (; indexed_ < here; ++indexed_) {
        insert(indexed_, nullptr);
    }
    insert(here, &matches);
    indexed_ = here + 1;
}
