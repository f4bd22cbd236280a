// The keyword that enciphers the archive. A Linux self-extractor takes its
// bytes as typed, since unseal adds up the bytes that are typed; a DOS one
// takes them in the Shift_JIS that its user types (archive/keyword_charset.h).
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/keyword_charset.h"
#include "archive/reader.h"
#include "archive/sealing.h" // check_keyword: the rule of what unseal can read

// How a keyword read is checked, as soon as it is read: check_keyword, or
// the same of the form that is used.
using KeywordCheck = std::function<void(std::string_view)>;

// The first line of stream, without its newline.
std::string read_first_line(std::FILE* stream);

// The first line of the file at path, checked by check.
std::string read_keyword_file(const std::string& path, const KeywordCheck& check = check_keyword);

// Asks for the keyword once on the terminal of standard input, without
// echo, and checks it; for reading an archive, where a mistyped keyword is
// noticed at once.
std::string ask_keyword_once(const KeywordCheck& check = check_keyword);

// Asks for the keyword twice on the terminal of standard input, without
// echo, checks the first and refuses when the two differ. The terminal's
// settings are put back on every way out, an interrupt included.
std::string ask_keyword_twice(const KeywordCheck& check = check_keyword);

// The charset that the keyword is typed in, by the locale's name, as unseal
// picks its console's: Shift_JIS under a Shift_JIS locale, else UTF-8 (a
// keyword that is not well-formed UTF-8 keeps its bytes, keyword_charset.h).
KeywordCharset keyword_charset();

// The keyword to seal with, from the first line of keyword_file when one is
// named, else asked for twice on the terminal of standard input, else the
// first line of standard input: the bytes typed, or for a DOS self-extractor
// their Shift_JIS form; checked by check_keyword.
std::string obtain_keyword_to_seal(const std::string& keyword_file, KeywordForms forms);

// The forms of the keyword to read a file with (keywords_to_try): the
// keyword got as above, but asked for once; refused when no form of it
// passes check_keyword.
std::vector<KeywordForm> obtain_keywords_to_read(const std::string& keyword_file, KeywordForms forms);
