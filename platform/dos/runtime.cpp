// The C++ side of the start-up: the command tail as argc and argv, static
// constructors, then main. Also the few memory routines that the compiler
// may call on its own.
#include <cstddef>
#include <cstdint>

#include "platform/dos/dos_calls.h"

int main(int argc, char** argv);

// The linker script collects the static constructors between these two.
extern "C" void (*init_array_start[])();
extern "C" void (*init_array_end[])();

namespace {

// PSP offset 80h: the length of the command tail, then its bytes (at most
// 127, ended by a carriage return).
constexpr uint16_t tail_length_offset = 0x80;
constexpr uint16_t tail_offset = 0x81;
constexpr int max_arguments = 64;

struct CommandLine {
    char text[128];
    char* argv[max_arguments + 2];
    char program_name[1];
};
CommandLine command_line;

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Copies the tail into the near segment and splits it at blanks.
int split_command_tail()
{
    int length = dos::peek_byte(dos_psp_segment, tail_length_offset);
    if (length > 127) {
        length = 127;
    }
    for (int i = 0; i < length; ++i) {
        char c = static_cast<char>(dos::peek_byte(dos_psp_segment, static_cast<uint16_t>(tail_offset + i)));
        if (c == '\r') {
            length = i;
            break;
        }
        command_line.text[i] = c;
    }
    command_line.text[length] = '\0';
    int argc = 0;
    command_line.argv[argc++] = command_line.program_name;
    char* c = command_line.text;
    while (argc <= max_arguments) {
        while (is_blank(*c)) {
            *c++ = '\0';
        }
        if (*c == '\0') {
            break;
        }
        command_line.argv[argc++] = c;
        while (*c != '\0' && !is_blank(*c)) {
            ++c;
        }
    }
    command_line.argv[argc] = nullptr;
    return argc;
}

} // namespace

extern "C" [[noreturn]] void dos_main()
{
    for (void (**constructor)() = init_array_start; constructor != init_array_end; ++constructor) {
        (*constructor)();
    }
    int argc = split_command_tail();
    dos::terminate(static_cast<uint8_t>(main(argc, command_line.argv)));
}

extern "C" {

void* memset(void* destination, int value, size_t count)
{
    unsigned char* d = static_cast<unsigned char*>(destination);
    while (count-- != 0) {
        *d++ = static_cast<unsigned char>(value);
    }
    return destination;
}

void* memcpy(void* destination, const void* source, size_t count)
{
    unsigned char* d = static_cast<unsigned char*>(destination);
    const unsigned char* s = static_cast<const unsigned char*>(source);
    while (count-- != 0) {
        *d++ = *s++;
    }
    return destination;
}

void* memmove(void* destination, const void* source, size_t count)
{
    unsigned char* d = static_cast<unsigned char*>(destination);
    const unsigned char* s = static_cast<const unsigned char*>(source);
    if (d < s) {
        return memcpy(destination, source, count);
    }
    while (count-- != 0) {
        d[count] = s[count];
    }
    return destination;
}

int memcmp(const void* a, const void* b, size_t count)
{
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < count; ++i) {
        if (x[i] != y[i]) {
            return x[i] < y[i] ? -1 : 1;
        }
    }
    return 0;
}

size_t strlen(const char* text)
{
    size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

} // extern "C"
