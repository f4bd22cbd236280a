// Which member names DOS takes as they are stored. DOS shortens a name part
// longer than 8.3, reads a device instead of a file for CON, NUL and the
// like, and refuses some characters outright: two such names could end up in
// one file, so the DOS build refuses them, and seal refuses them when it
// seals for DOS. Small letters are taken: DOS stores them as capitals, a
// fixed mapping, so readme.txt becomes README.TXT; seal refuses two names
// that would meet that way. Shift_JIS characters count as two bytes, as DOS
// with a double-byte table reads them.
#pragma once

#include <cstdint>

enum class DosNameProblem : uint8_t {
    none,
    empty_part,    // an empty directory or file name, or a separator at either end
    not_8_3,       // more than 8 bytes before the dot or 3 after it, a second dot, or a dot at the end
    bad_character, // a blank, a control byte, one of " * + , : ; < = > ? [ ] | or a byte no character begins
                   // with
    device_name,   // CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 or CLOCK$, with or without an extension
};

// The first reason why DOS would not take path (directories separated by
// '\' or '/') as it stands, or DosNameProblem::none.
DosNameProblem dos_name_problem(const char* path);

inline bool dos_name_is_valid(const char* path)
{
    return dos_name_problem(path) == DosNameProblem::none;
}

// True when DOS would take a and b for one file: the same names but for the
// case of the letters a-z outside double-byte characters, '/' the same as '\'.
bool dos_names_match(const char* a, const char* b);

// The reason in a few English words, for messages ("not 8.3", ...).
const char* dos_name_problem_text(DosNameProblem problem);
