// Adds one to or takes one from a 16-bit word where it lies. On DOS that is
// one instruction; GCC, having the word's value in a register already, would
// form the sum there and store it, two.
#pragma once

#include <cstdint>

inline void increment_word(uint16_t* word)
{
#if defined(MOJI_DOS)
    asm("incw %0" : "+m"(*word));
#else
    ++*word;
#endif
}

inline void decrement_word(uint16_t* word)
{
#if defined(MOJI_DOS)
    asm("decw %0" : "+m"(*word));
#else
    --*word;
#endif
}
