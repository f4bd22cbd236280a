// The codes waiting in the key queue, taken out in order, and whether each
// marks an interruption: for the tests of whatever fills the queue.
#pragma once

#include <vector>

#include "platform/emulated/key_queue.h"

namespace key_queue_test {

inline std::vector<int> take_all_codes(std::vector<bool>* interrupts = nullptr)
{
    std::vector<int> codes;
    while (!host_viewer::key_queue_empty()) {
        const host_viewer::QueuedKey key = host_viewer::key_queue_pop();
        codes.push_back(key.code);
        if (interrupts != nullptr) {
            interrupts->push_back(key.interrupts);
        }
    }
    return codes;
}

} // namespace key_queue_test
