/*
 * Holds typed codes in a fixed ring: first is the oldest entry, count the number waiting, and both
 * wrap at the capacity.
 */
#include "platform/emulated/key_queue.h"

namespace host_viewer {

namespace {

struct KeyQueue {
    QueuedKey keys[key_queue_capacity];
    int first = 0;
    int count = 0;
};
KeyQueue queue;

} // namespace

bool key_queue_empty()
{
    return queue.count == 0;
}

int key_queue_room()
{
    return key_queue_capacity - queue.count;
}

void key_queue_push(uint8_t code, bool interrupts)
{
    if (queue.count == key_queue_capacity) {
        return;
    }
    // With first 250 and count 10, the new code goes to slot 4.
    queue.keys[(queue.first + queue.count) % key_queue_capacity] = QueuedKey{code, interrupts};
    ++queue.count;
}

void key_queue_push_extended(uint8_t scan_code)
{
    // Checked up front because a push drops silently: with one slot left, the 0 would be queued
    // without its scan code.
    if (key_queue_room() < 2) {
        return;
    }
    key_queue_push(0);
    key_queue_push(scan_code);
}

QueuedKey key_queue_front()
{
    if (queue.count == 0) {
        return QueuedKey{0, false};
    }
    return queue.keys[queue.first];
}

QueuedKey key_queue_pop()
{
    const QueuedKey key = key_queue_front();
    if (queue.count != 0) {
        queue.first = (queue.first + 1) % key_queue_capacity;
        --queue.count;
    }
    return key;
}

void key_queue_clear()
{
    queue.first = 0;
    queue.count = 0;
}

} // namespace host_viewer
