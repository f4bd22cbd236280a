// What the self-extractor needs of the machine beyond console output: the
// keyword line from standard input and the members' output files.
#pragma once

#include <cstdint>

// Reads one line of standard input as a text stream (carriage returns
// dropped, 0x1A ends the input) into buffer, like fgets: at most size - 1
// bytes, stopping after a newline, which is stored; always NUL-terminated.
// Standard output is flushed first. While the line is typed at a terminal it
// is not echoed. Returns the number of bytes stored, or -1 when the input
// ended before any byte.
int16_t read_keyword_line(char* buffer, int16_t size);

// A member's output file while it is being written.
struct MemberFile;

// Creates the member's file for writing untranslated bytes. path is the
// member's name as stored in its header (Shift_JIS, '\' between directories)
// and has already been checked to stay inside the current directory; the
// platform maps it to a host path. The data go to a file beside the target
// until member_file_close keeps them, so an existing file is never damaged.
// nullptr when the file cannot be created.
MemberFile* member_file_create(const char* path);

// Puts count bytes on the member's file through the stream's buffer.
void member_file_write(MemberFile* file, const uint8_t* bytes, uint16_t count);

// Ends the member. keep: the written bytes replace any file of that name,
// dated by time and date, the MS-DOS words of the member's header (a time
// the header cannot hold, or that the system refuses, leaves the file dated
// at its write); returns 0, or -1 when a write failed, in which case nothing
// is left under the name. Not keep: the written bytes are dropped; returns 0.
int16_t member_file_close(MemberFile* file, bool keep, uint16_t time, uint16_t date);
