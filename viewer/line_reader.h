// Turns the input stream into display lines: at most 80 columns, tabs
// expanded, control bytes and cut double-byte characters shown as "_".
#pragma once

// Reads the next display line from viewer.input_stream into line (at least
// 81 bytes), NUL-terminated. Sets viewer.end_of_text when the text ends
// during the call; the line read so far is delivered all the same.
void read_display_line(char* line);
