// The unseal stubs that the page seals into, as the build embeds them:
// each without the image room of its payload area, all of whose bytes
// sealing overwrites, zeroes or cuts off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "archive/stub_kind.h"

struct StubBytes {
    const uint8_t* bytes; // the stub up to the room, then the rest after it
    size_t prefix_size;   // through the area's signature and length
    size_t room_size;     // the image room left out (zeroes)
    size_t suffix_size;
    const char* target; // its kind's (archive/stub_kind.h)
};

extern const StubBytes linux_stub;
extern const StubBytes windows_stub;
extern const StubBytes dos_stub;
inline const StubBytes* const page_stubs[] = {&linux_stub, &windows_stub, &dos_stub};

// The stub as it was built, its image room zeroed; empty when the build had
// no such stub.
inline std::vector<uint8_t> whole_stub(const StubBytes& stub)
{
    std::vector<uint8_t> whole(stub.bytes, stub.bytes + stub.prefix_size);
    whole.resize(stub.prefix_size + stub.room_size, 0);
    whole.insert(whole.end(), stub.bytes + stub.prefix_size,
                 stub.bytes + stub.prefix_size + stub.suffix_size);
    return whole;
}

// The stub of kind as built, its image room zeroed; empty when the build had
// none.
inline std::vector<uint8_t> page_stub(const StubKind& kind)
{
    for (const StubBytes* stub : page_stubs) {
        if (kind.target == std::string_view(stub->target)) {
            return whole_stub(*stub);
        }
    }
    return {};
}
