// The keyword that enciphers the archive. Its bytes are taken as they are,
// never converted, since unseal adds up the bytes that are typed.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "archive/sealing.h" // check_keyword: the rule of what unseal can read

// The first line of stream, without its newline.
std::string read_first_line(std::FILE* stream);

// The first line of the file at path, checked as above.
std::string read_keyword_file(const std::string& path);

// Asks for the keyword once on the terminal of standard input, without
// echo, and checks it as above; for reading an archive, where a mistyped
// keyword is noticed at once.
std::string ask_keyword_once();

// Asks for the keyword twice on the terminal of standard input, without
// echo, and refuses when the two differ. The terminal's settings are put
// back on every way out, an interrupt included.
std::string ask_keyword_twice();

// The keyword from the first line of keyword_file when one is named, else
// asked for on the terminal of standard input (twice when sealing, once when
// reading), else the first line of standard input; checked as above.
std::string obtain_keyword(const std::string& keyword_file, bool twice);
