// The Linux unseal's account of its members' files on standard error, beside
// the walk's lines on standard output: each failure's reason as the system
// gives it (written as the next member starts, or here), and at the end how
// many files were not written, when any.
#pragma once

// Says the last failure's reason, if it is not said yet, and, when any file
// failed, "unseal: 1 of 7 files not written".
void member_files_report();
