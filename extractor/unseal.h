// unseal from start to end: the framed notice, the keyword prompt, the
// keyword line, and the archive walk, which deciphers the image as it goes.
#pragma once

#include <cstdint>

// The keyword line: at most 79 bytes and the terminating NUL. Once taken,
// it holds the keyword, the line less its last character.
inline constexpr int16_t keyword_line_size = 80;

struct KeywordLine {
    char text[keyword_line_size];
    uint16_t length; // of the keyword
};

// The entry's one state record, zero at start.
extern KeywordLine keyword_line;

// Writes the thirteen framed lines and the two empty lines after them.
void write_notice();

// Writes the request for the keyword and the arrow after which it is typed.
void write_prompt();

// Reads the keyword line and takes the keyword out of it. 0 when there is a
// keyword; -1 when the input ended first or the keyword is empty.
int16_t read_keyword();

// Runs the program and gives its exit status: 255, the walk's result -1 as
// an 8-bit status, at every end.
int unseal_main();
