// seal -l, -t and -x: listing, testing and extracting an archive without
// running it.
#pragma once

// Runs it and gives the exit status: 0 when all is well, 1 for a failure,
// 2 for a wrong command line. usage is the text that --help shows.
int run_read_command(int argc, char** argv, const char* usage);

// The charset that names are shown in, by the rule unseal follows for its
// console: terminal or not, UTF-8 or Shift_JIS as the locale says, else
// ASCII ("UTF-8", "CP932" or "ASCII").
const char* terminal_charset();
