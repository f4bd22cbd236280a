// The display-memory accesses of platform/viewer_platform.h, which includes
// this and gives display_segment. On DOS, mode 0x12's planes at A000:0000,
// reached through GS (ES for the fill): the viewer touches some twenty
// thousand display bytes a page, so the accesses are inline here rather than
// calls into the DOS layer, and the runs are machine instructions: a string
// store for the clear, one OR with a memory operand for each byte of a drawn
// row. On other targets single accesses that the target's layer gives.
#pragma once

#include <cstdint>

#if defined(MOJI_DOS)

inline constexpr uint16_t display_plane_bytes = 80 * 480; // 480 scan lines of 80 bytes

inline uint8_t display_read(uint16_t offset)
{
    if (offset >= display_plane_bytes) {
        return 0;
    }
    uint8_t value;
    asm volatile("movw %w1, %%gs\n\tmovb %%gs:(%k2), %0"
                 : "=q"(value)
                 : "r"(display_segment), "r"(uint32_t{offset})
                 : "memory");
    return value;
}

inline void display_write(uint16_t offset, uint8_t value)
{
    if (offset >= display_plane_bytes) {
        return;
    }
    asm volatile("movw %w0, %%gs\n\tmovb %2, %%gs:(%k1)"
                 :
                 : "r"(display_segment), "r"(uint32_t{offset}), "q"(value)
                 : "memory");
}

// The string store writes four bytes an instruction, then what is left a byte
// at a time; the VGA takes each as byte writes through the Map Mask. ES is the
// near segment everywhere else, so it is put back.
inline void display_fill(uint16_t offset, uint8_t value, uint16_t count)
{
    if (offset >= display_plane_bytes) {
        return;
    }
    if (count > display_plane_bytes - offset) {
        count = static_cast<uint16_t>(display_plane_bytes - offset);
    }
    uint32_t destination = offset;
    uint32_t quads = count / 4u;
    uint32_t rest = count % 4u;
    asm volatile("pushw %%es\n\t"
                 "movw %w[segment], %%es\n\t"
                 "rep stosl %%eax, %%es:(%%edi)\n\t"
                 "movl %[rest], %%ecx\n\t"
                 "rep stosb %%al, %%es:(%%edi)\n\t"
                 "popw %%es"
                 : "+D"(destination), "+c"(quads), [rest] "+r"(rest)
                 : "a"(value * 0x01010101u), [segment] "r"(display_segment)
                 : "memory");
}

// OR with a display-memory operand is the read, OR and write in one
// instruction: the VGA answers the read from plane 0 (read map 0) and takes
// the write through the Map Mask, as for the two single accesses. The eight
// scan lines of a column are written out in full; columns that would reach
// past the end of a plane are left to the single accesses, which ignore what
// lies outside.
inline void display_or_columns(uint16_t offset, const uint8_t* bits, uint16_t count)
{
    constexpr uint16_t column_span = 7 * 80 + 1; // from a column's top byte to past its bottom one
    if (count == 0) {
        return;
    }
    if (offset >= display_plane_bytes || count > display_plane_bytes - offset - column_span + 1) {
        for (uint16_t i = 0; i < count; ++i) {
            for (uint16_t j = 0; j < 8; ++j) {
                const uint16_t at = static_cast<uint16_t>(offset + i + 80 * j);
                if (bits[8 * i + j] != 0) {
                    display_write(at, static_cast<uint8_t>(display_read(at) | bits[8 * i + j]));
                }
            }
        }
        return;
    }
    uint32_t destination = offset;
    uint32_t source = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bits));
    uint32_t left = count;
    asm volatile("movw %w[segment], %%gs\n"
                 "1:\n\t"
                 ".irp line, 0, 1, 2, 3, 4, 5, 6, 7\n\t"
                 "movb \\line(%[source]), %%al\n\t"
                 "testb %%al, %%al\n\t"
                 "jz 2f\n\t"
                 "orb %%al, %%gs:\\line * 80(%[destination])\n"
                 "2:\n\t"
                 ".endr\n\t"
                 "addl $8, %[source]\n\t"
                 "incl %[destination]\n\t"
                 "decl %[left]\n\t"
                 "jnz 1b"
                 : [destination] "+r"(destination), [source] "+r"(source), [left] "+r"(left)
                 : [segment] "r"(display_segment)
                 : "eax", "cc", "memory");
}

#else

uint8_t display_read(uint16_t offset);
void display_write(uint16_t offset, uint8_t value);

inline void display_fill(uint16_t offset, uint8_t value, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i) {
        display_write(static_cast<uint16_t>(offset + i), value);
    }
}

inline void display_or_columns(uint16_t offset, const uint8_t* bits, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i) {
        for (uint16_t j = 0; j < 8; ++j) {
            const uint16_t at = static_cast<uint16_t>(offset + i + 80 * j);
            const uint8_t column_bits = bits[8 * i + j];
            if (column_bits != 0) {
                display_write(at, static_cast<uint8_t>(display_read(at) | column_bits));
            }
        }
    }
}

#endif
