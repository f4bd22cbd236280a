// Which member names Windows writes as the listing shows them. Windows reads
// a device instead of a file for CON, NUL and the like whatever their
// extension, drops dots and blanks at the end of a name without a word,
// refuses some characters outright, and takes two names that differ in the
// case of their letters for one file: a name it would treat so is refused by
// the Windows unseal, and by seal when it reads or seals for Windows.
// Shift_JIS characters count as two bytes; their trail byte 0x5C is no
// separator.
#pragma once

#include <cstdint>

enum class WindowsNameProblem : uint8_t {
    none,
    empty_part,      // an empty directory or file name, or a separator at either end
    bad_character,   // a control byte, one of " * : < > ? |, or a byte no character begins with
    trailing_dot,    // a name part that ends in a dot or a blank
    device_name,     // CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, CONIN$, CONOUT$ or CLOCK$, any extension
};

// The first reason why Windows would not write path (directories separated
// by '\' or '/') as it stands, or WindowsNameProblem::none.
WindowsNameProblem windows_name_problem(const char* path);

inline bool windows_name_is_valid(const char* path)
{
    return windows_name_problem(path) == WindowsNameProblem::none;
}

// True when Windows takes a and b for one file by the case of their letters:
// the same names but for the case of A-Z and of the full-width Latin, Greek
// and Cyrillic letters of code page 932, '/' the same as '\'. (Two spellings
// of one character that code page 932 holds twice are a matter of its table:
// a reader that has the table compares the names' UTF-16 forms as well.)
bool windows_names_match(const char* a, const char* b);

// The reason in a few English words, for messages.
const char* windows_name_problem_text(WindowsNameProblem problem);
