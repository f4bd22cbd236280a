// An in-memory stand-in for platform/extractor_platform.h: the keyword line
// comes from a string, member files are kept in a map.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fake_platform {

struct State {
    std::string keyword_input;                // what standard input holds
    size_t keyword_read = 0;                  // how much of it was read
    int keyword_reads = 0;                    // calls of read_keyword_line
    std::map<std::string, std::string> files; // kept members, by stored name
    // The time and date words each kept member was closed with.
    std::map<std::string, std::pair<uint16_t, uint16_t>> stamps;
    std::set<std::string> uncreatable;        // names whose create fails
    std::set<std::string> failing_writes;     // names whose close(keep) fails
    std::vector<std::string> created;         // every name created, in order
    std::vector<std::string> dropped;         // names closed without keeping
    std::vector<int> flushes_at_first_byte;   // console flushes before each member's first byte
    int open_files = 0;
};

State& state();
void reset();

} // namespace fake_platform
