// Where a member's bytes go, one at a time: the member's file in unseal, a
// buffer in tests and in seal's self-check.
#pragma once

#include <cstdint>

struct ByteSink {
    void (*put)(void* context, uint8_t byte);
    void* context;
};

inline void sink_put(ByteSink* sink, uint8_t byte) { sink->put(sink->context, byte); }
