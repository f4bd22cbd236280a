// A file that gets its name only once it is complete, for unseal's members
// and for the files seal writes; plain C types, for the static unseal too.
// On Linux (linux/host/unnamed_file.cpp) it is made without a name in its
// directory (O_TMPFILE), so that however the program ends while writing it,
// kill -9 included, nothing of it stays. Once written, it is linked to a
// temporary name (".unseal-PID-N.tmp") and renamed over its target with
// every signal held, so no signal finds that name. Where the directory's
// file system makes no unnamed file, or the link cannot be made (no /proc,
// as in an empty root), the file is made under the temporary name from the
// start, and a handler for every signal whose default action ends the
// program removes it first; only SIGKILL then leaves it behind. One file at
// a time. Plain C library calls only, and no heap: the static unseal is
// built over musl without the C++ library.
#pragma once

// Creates a new file for writing in directory (a descriptor, or AT_FDCWD),
// with mode 0666 less the umask; its temporary names begin with prefix, a
// string that lives as long as the file, of at most 16 bytes. Returns its
// descriptor, which unnamed_file_keep or unnamed_file_drop closes, or -1
// with errno set.
int unnamed_file_create(int directory, const char* prefix);

// unnamed_file_create's fallback: the file is made under its temporary name,
// and the signals' handler is set (the first time; a signal that is ignored,
// as under nohup, or handled already stays so).
int unnamed_file_create_named(int directory, const char* prefix);

// Closes the file and gives it the name target in its directory, over any
// file of that name. Returns 0, or the errno of what failed, in which case no
// name of the file is left.
int unnamed_file_keep(const char* target);

// unnamed_file_keep where no file has the name target: EEXIST otherwise, and
// the other file stays as it is.
int unnamed_file_keep_new(const char* target);

// Closes the file and removes any name it has.
void unnamed_file_drop();
