// The DOS and BIOS calls of the DOS layer, as small inline routines. Each
// loads the registers a service takes, raises its interrupt and hands back
// what the service returns; nothing else.
#pragma once

#include <cstdint>

namespace dos {

struct Result {
    uint16_t ax;
    bool failed; // the carry flag: DOS reports an error, ax holds its code
};

inline constexpr uint16_t standard_input = 0;
inline constexpr uint16_t standard_output = 1;

// INT 21h with AX, BX, CX, DX (DX an offset in the near segment).
inline Result call(uint16_t ax, uint16_t bx, uint16_t cx, const void* dx)
{
    Result result = {ax, false};
    asm volatile("int $0x21"
                 : "+a"(result.ax), "=@ccc"(result.failed), "+b"(bx), "+c"(cx)
                 : "d"(dx)
                 : "memory");
    return result;
}

inline Result call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0)
{
    return call(ax, bx, cx, nullptr);
}

// Function 4Ch: ends the program with the status in AL.
[[noreturn]] inline void terminate(uint8_t status)
{
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | status)));
    __builtin_unreachable();
}

// IOCTL 4400h: the device information word of a handle, 0 when it fails.
inline uint16_t device_information(uint16_t handle)
{
    uint16_t ax = 0x4400;
    uint16_t dx = 0;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=d"(dx), "=@ccc"(failed) : "b"(handle));
    return failed ? 0 : dx;
}

inline constexpr uint16_t device_bit = 0x80;         // a character device, not a file
inline constexpr uint16_t console_input_bit = 0x01;  // the console's input
inline constexpr uint16_t console_output_bit = 0x02; // the console's output

inline bool is_console_output(uint16_t handle)
{
    uint16_t info = device_information(handle);
    return (info & device_bit) != 0 && (info & console_output_bit) != 0;
}

inline bool is_console_input(uint16_t handle)
{
    uint16_t info = device_information(handle);
    return (info & device_bit) != 0 && (info & console_input_bit) != 0;
}

// Function 3Fh: reads up to count bytes; the number read, or -1.
inline int16_t read(uint16_t handle, void* buffer, uint16_t count)
{
    Result r = call(0x3F00, handle, count, buffer);
    return r.failed ? -1 : static_cast<int16_t>(r.ax);
}

// Function 40h: writes count bytes; true when all of them were written (a
// full disk writes fewer).
inline bool write(uint16_t handle, const void* data, uint16_t count)
{
    Result r = call(0x4000, handle, count, data);
    return !r.failed && r.ax == count;
}

// Function 4202h: moves the handle's position to the end of its file and
// stores the file's size there. A drive that drops a disk-full error on a
// write still reports the size the file really has.
inline bool seek_to_end(uint16_t handle, uint32_t* size)
{
    uint16_t ax = 0x4202;
    uint16_t dx = 0;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "+d"(dx), "=@ccc"(failed) : "b"(handle), "c"(0) : "memory");
    *size = static_cast<uint32_t>(dx) << 16 | ax;
    return !failed;
}

// Function 5701h: the date and time that the handle's file keeps in its
// directory entry when the handle is closed, whatever was written before.
inline void set_file_time(uint16_t handle, uint16_t time, uint16_t date)
{
    uint16_t ax = 0x5701;
    asm volatile("int $0x21" : "+a"(ax) : "b"(handle), "c"(time), "d"(date));
}

// Function 3Eh: closes a handle.
inline bool close(uint16_t handle)
{
    return !call(0x3E00, handle).failed;
}

// Function 35h: an interrupt vector, segment in the high word.
inline uint32_t get_vector(uint8_t number)
{
    uint16_t ax = static_cast<uint16_t>(0x3500 | number);
    uint16_t segment;
    uint16_t offset;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %1\n\tpopw %%es"
                 : "+a"(ax), "=r"(segment), "=b"(offset));
    return static_cast<uint32_t>(segment) << 16 | offset;
}

// Function 25h: points an interrupt vector at a handler of the near segment,
// which DS addresses.
inline void set_vector(uint8_t number, void (*handler)())
{
    call(static_cast<uint16_t>(0x2500 | number), 0, 0, reinterpret_cast<const void*>(handler));
}

inline constexpr uint8_t break_vector = 0x23;          // Ctrl-C and Ctrl-Break
inline constexpr uint8_t critical_error_vector = 0x24; // a device or disk error

// A byte from segment:offset, for the BIOS data area and the PSP.
inline uint8_t peek_byte(uint16_t segment, uint16_t offset)
{
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0" : "=q"(value) : "r"(segment), "r"(uint32_t{offset}));
    return value;
}

inline uint16_t peek_word(uint16_t segment, uint16_t offset)
{
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %0" : "=r"(value) : "r"(segment), "r"(uint32_t{offset}));
    return value;
}

} // namespace dos

// Set by the start-up code.
extern "C" uint16_t dos_psp_segment;
