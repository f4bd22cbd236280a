// A member's stored name as the Windows unseal writes it: checked under
// Windows' rules, converted from Shift_JIS to UTF-16 by the project's own
// code page 932 table (not the receiver's code page), so that a name arrives
// as the same characters on any Windows.
#pragma once

#include <cstddef>

// Writes the name's UTF-16 form into out (size units, the NUL included),
// each separator ('/', or '\' that is no trail byte) as '\'. False when
// Windows would not write the name as it stands (extractor/windows_name.h),
// a byte or pair has no character, or the result does not fit.
bool windows_member_path(const char* name, wchar_t* out, size_t size);

// True when path (a member's UTF-16 path) is, as Windows folds the case of
// names, the path of an earlier member of this run whose stored name was
// another: the two would meet in one file. Else path is remembered, and
// false. (A name stored twice is one file written twice, as elsewhere.)
bool clashes_with_earlier_member(const char* stored, const wchar_t* path);
