// The codes typed ahead, in the order they came, from every key source. A
// Ctrl-C typed at the keyboard (terminal or window) is marked, so that a key
// test can act on it as an interruption while a read takes it as code 3.
#pragma once

#include <cstdint>

namespace host_viewer {

struct QueuedKey {
    uint8_t code;
    bool interrupts;
};

inline constexpr int key_queue_capacity = 256;

bool key_queue_empty();
int key_queue_room();
// Adds a code at the end; dropped when the queue is full, as a full PC
// keyboard buffer drops keys.
void key_queue_push(uint8_t code, bool interrupts = false);
// Adds the two codes of an extended key: 0, then its scan code; both or none.
void key_queue_push_extended(uint8_t scan_code);
QueuedKey key_queue_front();
QueuedKey key_queue_pop();
void key_queue_clear();

} // namespace host_viewer
