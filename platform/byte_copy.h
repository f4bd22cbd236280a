// A forward byte copy: one byte at a time from the first on, so that a
// source running into the destination repeats what was just copied, as an
// LZ match does (memcpy leaves that case open). On DOS it is one string
// instruction.
#pragma once

#include <cstdint>

inline void copy_bytes_forward(uint8_t* destination, const uint8_t* source, uint16_t count)
{
#if defined(MOJI_DOS)
    uint32_t length = count;
    asm volatile("rep movsb %%ds:(%%esi), %%es:(%%edi)"
                 : "+D"(destination), "+S"(source), "+c"(length)
                 :
                 : "memory");
#else
    for (uint16_t i = 0; i < count; ++i) {
        destination[i] = source[i];
    }
#endif
}
