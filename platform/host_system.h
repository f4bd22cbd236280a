// What seal and the archive code ask of the machine: files read, written
// and examined, directories opened and made one name at a time below a
// handle, the terminal without echo while a keyword is typed, the width of
// the one that messages go to, and the path of the running program. Plain
// C++ types; linux/host/ implements it over POSIX, and another host's
// folder would do the same. A file or directory is an int handle; what
// fails gives -1 or an error number (an errno value), which error_text puts
// in words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/unnamed_file.h"

namespace host {

// A handle closed when it goes out of scope.
class Handle {
  public:
    explicit Handle(int handle) : handle_(handle) {}
    ~Handle() { reset(-1); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    int get() const { return handle_; }
    // Closes the one held and holds handle instead.
    void reset(int handle);

  private:
    int handle_;
};

std::string error_text(int error);

// --- What a path leads to -------------------------------------------------

enum class FileKind : uint8_t { regular, directory, symbolic_link, other };

struct FileStatus {
    FileKind kind;
    uint64_t size;
    uint64_t device; // with inode: which file it is, whatever its path
    uint64_t inode;
    int64_t modified; // seconds since 1970, UTC
};

// 0 or the error. follow_links: of what a symbolic link leads to.
int file_status(const std::string& path, bool follow_links, FileStatus& status);
// Of name in directory itself, a symbolic link not followed.
int file_status_in(int directory, const std::string& name, FileStatus& status);
int open_file_status(int handle, FileStatus& status);

// 0 when this program may make a file in directory, else the error.
int may_create_in(const std::string& directory);

// --- Files ----------------------------------------------------------------

// Opens path for reading, without waiting on a FIFO; -1 with errno set.
int open_to_read(const std::string& path);

// Reads up to count bytes, again when a signal interrupts: the count read,
// 0 at the end, or -1 with errno set.
long read_some(int file, uint8_t* bytes, size_t count);

// Writes all count bytes; 0 or the error.
int write_all(int file, const uint8_t* bytes, size_t count);

// The file's mode: 0755 when executable, else 0666 less the umask. 0 or
// the error.
int set_file_mode(int file, bool executable);

// Sets the file's times to moment (seconds since 1970, UTC); 0 or the error.
int set_file_time(int file, int64_t moment);

// Makes the file's bytes reach the disk; 0 or the error.
int flush_to_disk(int file);

// --- Directories ----------------------------------------------------------

// Opens the directory path to read it and to work below it; -1 with errno
// set.
int open_directory(const std::string& path);
// Opens the directory path only to make files in it (its bytes need not be
// readable); -1 with errno set.
int open_directory_to_create_in(const std::string& path);
// Opens the directory name below directory, a symbolic link in its place not
// followed; -1 with errno set.
int open_directory_in(int directory, const std::string& name);
// A second handle of directory; -1 with errno set.
int duplicate_directory(int directory);

// Makes the directory path, or name below directory, with every permission
// the umask leaves; 0 or the error.
int make_directory(const std::string& path);
int make_directory_in(int directory, const std::string& name);

// --- The terminal and the program ------------------------------------------

// True when standard input is a terminal.
bool input_is_terminal();

// The width of standard error's terminal in columns: 0 when standard error
// is no terminal, 80 when the terminal does not say.
int error_terminal_columns();

// Turns the echo of standard input's terminal off, the Enter that ends a
// line still echoed and what was typed before dropped; true if it did. Echo
// comes back with echo_on, also when a signal interrupts the program or
// stops it meanwhile.
bool echo_off();
void echo_on();

// The full path of the running program's file; empty when it is unknown.
std::string own_path();

} // namespace host
