// Where a member's bytes go: the member's file in unseal, a buffer in tests
// and in seal's reader and self-check. A sink takes them a run at a time.
#pragma once

#include <cstdint>

struct ByteSink {
    void (*write)(void* context, const uint8_t* bytes, uint16_t count);
    void* context;
};

// Hands count bytes to the sink, in order.
inline void sink_write(ByteSink* sink, const uint8_t* bytes, uint16_t count)
{
    sink->write(sink->context, bytes, count);
}
