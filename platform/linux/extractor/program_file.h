// The static unseal's look at its own file before it starts. A
// self-extractor cut short (an interrupted download) lacks the end of its
// payload area, which the loader maps from the file all the same: the part
// of the last page past the file's end reads as zeros, so the archive would
// look damaged instead of cut. (Cut in its code or data, the file does not
// even start: the kernel, clearing the rest of the data's last page, fails
// the exec and ends the process by SIGSEGV before its first instruction.)
#pragma once

// True when the program's file (/proc/self/exe, else the path it was
// started by, AT_EXECFN) is shorter than where its program headers say its
// loadable segments' file parts end. False when the file cannot be opened or
// is not laid out as ELF, so that the program goes on as it would have.
bool program_file_is_cut_short();

// Points the cursor at the program's own payload area, as long as its image
// is: a self-extractor's area has a loadable segment of its own, which seal
// ends in memory right after the image, whatever its size. A recorded
// length past what the loader mapped is cut to that, so that an altered
// length reads as a damaged image instead of reading past the program's
// memory.
void use_own_payload_area();

// Gives the pages of the own image that the cursor has left behind back to
// the system, a few MiB at a time, so that a large image does not stay
// resident while it is extracted: the image is only read, so a page that
// is read again comes back from the file as it was. Nothing before
// use_own_payload_area. Called as the members' files are written.
void release_image_left_behind();
