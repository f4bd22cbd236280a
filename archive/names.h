// A member's name as unseal will create it: the path given to seal, relative,
// with '\' between directories, in Shift_JIS.
#pragma once

#include <string>
#include <string_view>

// The stored name for the command-line path argument, whose bytes are in the
// character set codeset (the locale's). Empty and "." components are dropped.
// Refuses an absolute path, a ".." component, a drive or stream colon, a
// backslash or a character that converts to one (it would read as a
// separator), any other name that unseal would refuse, a name that does not
// convert to Shift_JIS and a stored name over the header's limit.
std::string archive_name(std::string_view argument, const char* codeset);

// text, in the character set codeset, in Shift_JIS (code page 932) into
// sjis; false when a character does not convert exactly. Refuses a codeset
// that cannot be converted from.
bool to_shift_jis(std::string_view text, const char* codeset, std::string& sjis);

// The number of 0x5C bytes in a Shift_JIS name that unseal reads as
// separators: those that are not the trail byte of a double-byte character.
size_t separator_count(std::string_view sjis);

// The character set of file names given on the command line, by the rule
// that unseal follows to write them: UTF-8 under a UTF-8 locale and under
// the C or POSIX locale, Shift_JIS under a Shift_JIS locale, else the
// locale's own.
const char* file_name_codeset();

// Refuses a stored name (Shift_JIS, '\' between directories) that DOS would
// not create as it stands, naming the file given as argument and why; for
// a part too long, in bytes, as DOS counts them.
void check_dos_name(const std::string& stored, std::string_view argument);
