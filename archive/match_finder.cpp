#include "archive/match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "extractor/lh1_model.h"

namespace {

constexpr unsigned hash_bits = 15;
constexpr uint32_t hash_mask = (1U << hash_bits) - 1;
constexpr size_t longest_distance = lh1_window_size; // offset 4095
constexpr uint32_t none = 0xFFFFFFFFU;

// Tree links are kept per slot, position modulo slot_count. A walk never
// goes further back than the window, so no slot it reads has been taken
// over by a newer position.
constexpr size_t slot_count = 2 * lh1_window_size;

// A bound on one walk down a tree or a chain, met only by data built to
// make them deep. The positions below a tree's walk that stops there are
// dropped from the tree.
constexpr unsigned deepest_walk = 1024;

// Of the positions that a match of an offset below short_period passes
// over, the last repeat_kept are indexed (find_more). A later match that
// would have come from a skipped position comes from the one a period
// before it: below 256 bytes its offset's code is a bit or two longer at
// most, and its source stays in the window nearly as long.
constexpr uint16_t short_period = 256;
constexpr size_t repeat_kept = 8;

// From this history position on, every position a match can come from lies
// in the data: the window reaches no further back than the first data byte.
constexpr size_t data_only = lh1_first_position + lh1_window_size;

uint32_t hash_of_three(const uint8_t* bytes)
{
    uint32_t value = static_cast<uint32_t>(bytes[0]) << 10 ^ static_cast<uint32_t>(bytes[1]) << 5 ^
                     static_cast<uint32_t>(bytes[2]);
    return (value * 2654435761U) >> (32 - hash_bits) & hash_mask;
}

uint32_t hash_of_four(const uint8_t* bytes)
{
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return (value * 2654435761U) >> (32 - hash_bits) & hash_mask;
}

// How far source and ahead agree, known to agree in their first `from`
// bytes, up to limit; eight bytes at a time where the machine allows.
size_t agreement(const uint8_t* source, const uint8_t* ahead, size_t from, size_t limit)
{
    size_t length = from;
    if constexpr (std::endian::native == std::endian::little) {
        while (length + 8 <= limit) {
            uint64_t older;
            uint64_t newer;
            std::memcpy(&older, source + length, 8);
            std::memcpy(&newer, ahead + length, 8);
            if (older != newer) {
                return length + static_cast<size_t>(std::countr_zero(older ^ newer) / 8);
            }
            length += 8;
        }
    }
    while (length < limit && source[length] == ahead[length]) {
        ++length;
    }
    return length;
}

} // namespace

MatchFinder::MatchFinder(std::span<const uint8_t> data)
    : data_(data), head_(lh1_first_position, lh1_window_fill), root_(size_t{1} << hash_bits, none),
      below_(2 * slot_count, none), newest_three_(size_t{1} << hash_bits, none),
      older_three_(slot_count, none)
{
    size_t kept = std::min<size_t>(data.size(), data_only - lh1_first_position + lh1_max_match);
    head_.insert(head_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(kept));
    // The primed spaces whose longest match ahead stays within the spaces
    // are all alike: each would take the place of the one before it in the
    // trees, so only the last of them and those after it are indexed.
    indexed_ = lh1_first_position - lh1_max_match;
}

// Puts index at the head of its chain of three bytes and, when matches
// are asked for, gives the nearest position that agrees with it in exactly
// three bytes: one that agrees further is in index's tree, and is met there
// first. Positions whose hash alone is the same are passed over.
void MatchFinder::chain_three(size_t index, const uint8_t* history, size_t shift, size_t limit,
                              std::vector<Match>* matches)
{
    const uint8_t* ahead = history + (index - shift);
    uint32_t hash = hash_of_three(ahead);
    uint32_t older = newest_three_[hash];
    newest_three_[hash] = static_cast<uint32_t>(index);
    older_three_[index % slot_count] = older;
    if (matches == nullptr) {
        return;
    }
    for (unsigned walked = 0; index - older <= longest_distance && walked < deepest_walk; ++walked) {
        const uint8_t* source = history + (older - shift);
        if (source[0] == ahead[0] && source[1] == ahead[1] && source[2] == ahead[2]) {
            if (limit == lh1_min_match || source[3] != ahead[3]) {
                matches->push_back({lh1_min_match, static_cast<uint16_t>(index - older - 1)});
            }
            return;
        }
        older = older_three_[older % slot_count];
    }
}

// Makes index the root of its tree of four bytes. On the way down, each
// position met is compared with the bytes at index and hung to the left of
// the new root if it sorts below them, to the right otherwise, so the tree
// stays ordered; the walk follows the subtree on the side of index.
// Positions are met newest first, so the first one to match at least a
// given length is the nearest that does.
void MatchFinder::insert(size_t index, std::vector<Match>* matches)
{
    ++inserted_;
    size_t history_size = lh1_first_position + data_.size();
    size_t limit = std::min<size_t>(lh1_max_match, history_size - index);
    if (limit < lh1_min_match) {
        return;
    }
    // Below data_only the walk reads the finder's own copy, from there on
    // the data themselves, for index and every position it meets alike.
    const uint8_t* history = index < data_only ? head_.data() : data_.data();
    size_t shift = index < data_only ? 0 : lh1_first_position;
    const uint8_t* ahead = history + (index - shift);
    uint32_t* root = root_.data();
    uint32_t* below = below_.data();

    if (limit > lh1_min_match + 1) {
        // The next position is most often asked for next: its heads are
        // fetched while this walk goes on.
        __builtin_prefetch(&root[hash_of_four(ahead + 1)]);
        __builtin_prefetch(&newest_three_[hash_of_three(ahead + 1)]);
    }
    chain_three(index, history, shift, limit, matches);
    // A position with three bytes left can be matched no further than that
    // and has no tree; the trees hold matches of four bytes on.
    if (limit == lh1_min_match) {
        return;
    }
    uint32_t hash = hash_of_four(ahead);
    uint32_t candidate = root[hash];
    root[hash] = static_cast<uint32_t>(index);

    size_t slot = 2 * (index % slot_count);
    uint32_t* smaller = &below[slot];    // where the next position below index goes
    uint32_t* larger = &below[slot + 1]; // where the next position above index goes
    // Every position left to meet sorts between the last one hung to the
    // left and the last one hung to the right, so it agrees with index in
    // as many bytes as the lesser of those two did.
    size_t smaller_agrees = 0;
    size_t larger_agrees = 0;
    size_t best = lh1_min_match;

    // No position is within the window's reach of none.
    for (unsigned walked = 0; index - candidate <= longest_distance && walked < deepest_walk; ++walked) {
        size_t older = candidate;
        uint32_t* pair = &below[2 * (older % slot_count)];
        const uint8_t* source = history + (older - shift);
        size_t length = agreement(source, ahead, std::min(smaller_agrees, larger_agrees), limit);
        if (length > best) {
            best = length;
            if (matches != nullptr) {
                matches->push_back({static_cast<uint16_t>(length), static_cast<uint16_t>(index - older - 1)});
            }
            if (length == limit) {
                // Older agrees as far as any match can reach, so index,
                // being nearer, replaces it and takes over its subtrees.
                *smaller = pair[0];
                *larger = pair[1];
                return;
            }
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
    *smaller = none;
    *larger = none;
}

void MatchFinder::find(size_t position, std::vector<Match>& matches)
{
    matches.clear();
    find_more(position, matches);
}

void MatchFinder::find_more(size_t position, std::vector<Match>& matches)
{
    size_t here = lh1_first_position + position;
    // The positions that a match of a short period passed over each repeat
    // the one a period before, which the trees hold and which stays within
    // the window as long: a later match finds the same bytes there, a
    // period further back. Only the last few, nearest to what follows, are
    // indexed.
    if (here - indexed_ > repeat_kept && indexed_ >= lh1_first_position && last_offset_ < short_period) {
        indexed_ = here - repeat_kept;
    }
    for (; indexed_ < here; ++indexed_) {
        insert(indexed_, nullptr);
    }
    size_t before = matches.size();
    insert(here, &matches);
    last_offset_ = matches.size() > before ? matches.back().offset : no_offset;
    indexed_ = here + 1;
}
