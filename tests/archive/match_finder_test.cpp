#include "archive/match_finder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>

#include "extractor/lh1_model.h"

namespace {

// The matches at a position found the slow way: every distance in the
// window, nearest first, keeping each one that reaches further than all
// nearer ones. The history is the primed spaces and then the data.
std::vector<Match> matches_by_search(const std::vector<uint8_t>& history, size_t position)
{
    size_t here = lh1_first_position + position;
    size_t limit = std::min<size_t>(lh1_max_match, history.size() - here);
    std::vector<Match> matches;
    size_t best = lh1_min_match - 1;
    for (size_t distance = 1; distance <= std::min<size_t>(lh1_window_size, here); ++distance) {
        size_t length = 0;
        while (length < limit && history[here - distance + length] == history[here + length]) {
            ++length;
        }
        if (length > best) {
            best = length;
            matches.push_back({static_cast<uint16_t>(length), static_cast<uint16_t>(distance - 1)});
        }
    }
    return matches;
}

std::vector<uint8_t> letters(size_t size, unsigned alphabet, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>('a' + generator() % alphabet);
    }
    return bytes;
}

std::vector<uint8_t> periodic(size_t size, size_t period)
{
    std::vector<uint8_t> bytes(size);
    for (size_t index = 0; index < size; ++index) {
        bytes[index] = static_cast<uint8_t>(index % period * 37);
    }
    return bytes;
}

// Leading spaces that run on from the primed window, then a block that
// comes back once exactly 4096 bytes later and once 4097 bytes later.
std::vector<uint8_t> window_edges()
{
    std::vector<uint8_t> bytes(70, ' ');
    std::vector<uint8_t> block = letters(4200, 200, 3);
    bytes.insert(bytes.end(), block.begin(), block.end());
    size_t start = 70;
    bytes.insert(bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start + 4296 - 4096),
                 bytes.begin() + static_cast<std::ptrdiff_t>(start + 4296 - 4096 + 80));
    return bytes;
}

// Three bytes that come back exactly 4096 bytes later, and three that come
// back 4097 bytes later, each followed by a byte that differs, amid letters
// that hold none of them.
std::vector<uint8_t> three_at_the_window_edge()
{
    std::vector<uint8_t> bytes{'x', 'y', 'z', 'u', 'v', 'w'};
    std::vector<uint8_t> filler = letters(4090, 20, 7);
    bytes.insert(bytes.end(), filler.begin(), filler.end());
    const std::vector<uint8_t> back{'x', 'y', 'z', 'w', 'u', 'v', 'w', 'a'};
    bytes.insert(bytes.end(), back.begin(), back.end());
    return bytes;
}

// A letter, then a run of spaces: the nearest source of each length of the
// run lies further back in the primed spaces the longer it is.
std::vector<uint8_t> letter_then_spaces()
{
    std::vector<uint8_t> bytes{'x'};
    bytes.insert(bytes.end(), 80, ' ');
    std::vector<uint8_t> tail = letters(300, 4, 5);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

struct Sample {
    const char* name;
    std::vector<uint8_t> data;
    size_t stride; // ask for every stride-th position, as a greedy parse skips
};

TEST(MatchFinder, FindsForEveryLengthTheNearestOffset)
{
    const Sample samples[] = {
        {"two_letters", letters(6000, 2, 1), 1},
        {"four_letters", letters(6000, 4, 2), 1},
        {"four_letters_skipping", letters(6000, 4, 2), 7},
        {"bytes", letters(5000, 256, 4), 1},
        // Thousands of distinct three-byte strings in a window, each seen
        // a few times: some share a hash with a nearer one.
        {"forty_letters", letters(12000, 40, 6), 1},
        {"zeros", std::vector<uint8_t>(5000, 0), 1},
        {"period_7", periodic(3000, 7), 1},
        {"period_61", periodic(3000, 61), 3},
        {"window_edges", window_edges(), 1},
        {"three_at_the_window_edge", three_at_the_window_edge(), 1},
        {"letter_then_spaces", letter_then_spaces(), 1},
    };
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.name);
        MatchFinder finder(sample.data);
        std::vector<uint8_t> history(lh1_first_position + sample.data.size(), lh1_window_fill);
        std::copy(sample.data.begin(), sample.data.end(), history.begin() + lh1_first_position);
        std::vector<Match> found;
        for (size_t position = 0; position < sample.data.size(); position += sample.stride) {
            finder.find(position, found);
            std::vector<Match> expected = matches_by_search(history, position);
            ASSERT_EQ(found.size(), expected.size()) << "at " << position;
            for (size_t index = 0; index < found.size(); ++index) {
                ASSERT_EQ(found[index].length, expected[index].length) << "at " << position;
                ASSERT_EQ(found[index].offset, expected[index].offset) << "at " << position;
            }
        }
    }
}

// Past the positions that a match of a short period passes over, only the
// last few are indexed: a parse taking 60 bytes at a time through a repeat
// still finds 60 bytes a period back at each step, for a small part of the
// walks. The periods lie on both sides of 64 and up to near 256, each one
// that steps of 60 and one of the last few positions add up to, as
// 65 = 60 + 5, so that a source one period back stays indexed.
TEST(MatchFinder, IndexesLittleOfWhatAShortPeriodPassesOver)
{
    for (size_t period : {size_t{1}, size_t{10}, size_t{63}, size_t{65}, size_t{127}, size_t{246}}) {
        SCOPED_TRACE(period);
        std::vector<uint8_t> data = periodic(600000, period);
        MatchFinder finder(data);
        std::vector<Match> found;
        size_t steps = 0;
        for (size_t position = lh1_window_size; position + lh1_max_match <= data.size();
             position += lh1_max_match, ++steps) {
            finder.find(position, found);
            ASSERT_FALSE(found.empty()) << "at " << position;
            EXPECT_EQ(found.back().length, lh1_max_match) << "at " << position;
            EXPECT_EQ((found.back().offset + 1) % period, 0U) << "at " << position;
        }
        EXPECT_LT(finder.inserted(), lh1_window_size + lh1_max_match + 10 * steps);
    }
}

} // namespace
