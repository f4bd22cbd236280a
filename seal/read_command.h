// seal -l, -t and -x: listing, testing and extracting an archive without
// running it.
#pragma once

// True when the command line asks for one of them: an argument -l, -t, -x,
// --list, --test or --extract before any "--".
bool is_read_command(int argc, char** argv);

// Runs it and gives the exit status: 0 when all is well, 1 for a failure,
// 2 for a wrong command line. usage is the text that --help shows.
int run_read_command(int argc, char** argv, const char* usage);
