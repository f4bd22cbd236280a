// The static unseal's look at its own file before it starts. A
// self-extractor cut short (an interrupted download) lacks the end of its
// payload area, which the loader maps from the file all the same: a read
// there would end the program by SIGBUS, and a part of a page past the end
// reads as zeros, so the archive would look damaged instead of cut.
#pragma once

// True when the program's file (/proc/self/exe, else the path it was
// started by, AT_EXECFN) is shorter than where its program headers say its
// loadable segments' file parts end. False when the file cannot be opened or
// is not laid out as ELF, so that the program goes on as it would have.
bool program_file_is_cut_short();
