/*
 * Searches hash chains for earlier copies of the bytes ahead. The constructor lays the window's
 * initial fill before the data, so a match can start in either. For each request, find first has
 * index_up_to enter the positions before it, then follows one chain from head_ through previous_,
 * newest candidate first.
 */
#include "tools/seal/match_finder.h"

#include <algorithm>

#include "extractor/lh1_model.h"

namespace {

constexpr unsigned hash_bits = 15;
constexpr uint32_t hash_mask = (1U << hash_bits) - 1;
constexpr size_t longest_distance = lh1_window_size; // offset 4095

} // namespace

MatchFinder::MatchFinder(std::span<const uint8_t> data, unsigned chain_limit)
    : history_(lh1_first_position, lh1_window_fill), first_data_(lh1_first_position),
      head_(size_t{1} << hash_bits, -1), chain_limit_(chain_limit)
{
    history_.insert(history_.end(), data.begin(), data.end());
    previous_.assign(history_.size(), -1);
}

uint32_t MatchFinder::hash_at(size_t index) const
{
    uint32_t value = static_cast<uint32_t>(history_[index]) << 10 ^
                     static_cast<uint32_t>(history_[index + 1]) << 5 ^
                     static_cast<uint32_t>(history_[index + 2]);
    // Different byte triples can share a chain, so find still compares the bytes themselves.
    return (value * 2654435761U) >> (32 - hash_bits) & hash_mask;
}

void MatchFinder::index_up_to(size_t end)
{
    for (; indexed_ < end; ++indexed_) {
        // Too few bytes are left here to hash; the position is passed over but still counts as
        // indexed.
        if (indexed_ + lh1_min_match > history_.size()) {
            continue;
        }
        uint32_t hash = hash_at(indexed_);
        previous_[indexed_] = head_[hash];
        head_[hash] = static_cast<int32_t>(indexed_);
    }
}

void MatchFinder::find(size_t position, std::vector<Match>& matches)
{
    matches.clear();
    size_t here = first_data_ + position;
    index_up_to(here);
    size_t longest_possible = std::min<size_t>(lh1_max_match, history_.size() - here);
    if (longest_possible < lh1_min_match) {
        return;
    }

    const uint8_t* ahead = &history_[here];
    size_t best = lh1_min_match - 1;
    unsigned steps = chain_limit_;
    for (int32_t candidate = head_[hash_at(here)]; candidate >= 0 && steps > 0;
         candidate = previous_[static_cast<size_t>(candidate)], --steps) {
        size_t distance = here - static_cast<size_t>(candidate);
        // The chain only gets older from here, so the remaining candidates are farther still.
        if (distance > longest_distance) {
            break;
        }
        const uint8_t* source = &history_[static_cast<size_t>(candidate)];
        // To beat best, a candidate must also agree at index best. A rejected one still uses up a
        // step.
        if (source[best] != ahead[best]) {
            continue;
        }
        size_t length = 0;
        // The source may run into the bytes ahead: at distance 1, a run of equal bytes matches
        // itself.
        while (length < longest_possible && source[length] == ahead[length]) {
            ++length;
        }
        if (length > best) {
            best = length;
            matches.push_back({static_cast<uint16_t>(length), static_cast<uint16_t>(distance - 1)});
            if (length == longest_possible) {
                break;
            }
        }
    }
}
