// Where a member's bytes go: the member's file in unseal, a buffer in tests
// and in seal's self-check. A sink takes them one at a time through put, or,
// when it has write, a run at a time, which saves a call per byte.
#pragma once

#include <cstdint>

struct ByteSink {
    void (*put)(void* context, uint8_t byte);
    void* context;
    void (*write)(void* context, const uint8_t* bytes, uint16_t count) = nullptr;
};

inline void sink_put(ByteSink* sink, uint8_t byte) { sink->put(sink->context, byte); }

// Hands count bytes to the sink, in order, as count puts would.
inline void sink_write(ByteSink* sink, const uint8_t* bytes, uint16_t count)
{
    if (sink->write != nullptr) {
        sink->write(sink->context, bytes, count);
        return;
    }
    for (uint16_t i = 0; i < count; ++i) {
        sink->put(sink->context, bytes[i]);
    }
}
