// Members' files on a Linux host. A member is written to a new temporary
// file beside its target and renamed over the target only once all of it is
// written, so an existing file is replaced by complete data or not at all,
// and a symbolic link in the member's place is replaced, never followed.
// Plain C library calls only, and no heap: the static unseal is built
// without the C++ library.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/extractor_platform.h"
#include "platform/host/extractor/host_member_path.h"

struct MemberFile {
    bool in_use;   // the walk writes one member at a time
    int directory; // the directory the member goes in
    int temporary; // the file being written, beside the target
    char temporary_name[64];
    char target_name[NAME_MAX + 1];
    unsigned char buffer[4096];
    size_t buffered;
    bool failed; // a write failed; the member cannot be kept
};

namespace {

// The directory part of path ("." when it has none) and its last component.
bool split_path(const char* path, char* directory, size_t directory_size, char* target, size_t target_size)
{
    const char* slash = strrchr(path, '/');
    const char* base = slash == nullptr ? path : slash + 1;
    size_t base_length = strlen(base);
    if (base_length == 0 || base_length >= target_size || strcmp(base, ".") == 0 || strcmp(base, "..") == 0) {
        return false;
    }
    memcpy(target, base, base_length + 1);
    if (slash == nullptr) {
        strcpy(directory, ".");
        return true;
    }
    size_t directory_length = static_cast<size_t>(slash - path);
    if (directory_length == 0 || directory_length >= directory_size) {
        return false; // an absolute path never gets here
    }
    memcpy(directory, path, directory_length);
    directory[directory_length] = '\0';
    return true;
}

// Opens the member's directory when, with every symbolic link on the way
// resolved, it lies inside the current directory.
int open_directory_inside_current(const char* directory)
{
    char current[PATH_MAX];
    char resolved[PATH_MAX];
    if (realpath(".", current) == nullptr || realpath(directory, resolved) == nullptr) {
        return -1;
    }
    size_t current_length = strlen(current);
    bool inside =
        strcmp(current, "/") == 0 || (strncmp(resolved, current, current_length) == 0 &&
                                      (resolved[current_length] == '\0' || resolved[current_length] == '/'));
    if (!inside) {
        return -1;
    }
    return open(resolved, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A file that could not be opened for writing cannot be replaced either: a
// directory, or a file the user may not write.
bool target_can_be_written(int directory, const char* target)
{
    struct stat status;
    if (fstatat(directory, target, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT;
    }
    if (S_ISDIR(status.st_mode)) {
        return false;
    }
    if (S_ISREG(status.st_mode)) {
        return faccessat(directory, target, W_OK, AT_EACCESS) == 0;
    }
    return true;
}

// Appends the decimal digits of value to text at length; returns the new
// length.
size_t append_number(char* text, size_t length, unsigned long value)
{
    char digits[24];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        text[length++] = digits[--count];
    }
    return length;
}

size_t append_text(char* text, size_t length, const char* more)
{
    while (*more != '\0') {
        text[length++] = *more++;
    }
    return length;
}

// ".unseal-PID-N.tmp"; name has room for 64 bytes. Made by hand: snprintf
// would bring the C library's whole printf, 16 KiB of every self-extractor.
void temporary_name(char* name, unsigned long pid, unsigned counter)
{
    size_t length = append_text(name, 0, ".unseal-");
    length = append_number(name, length, pid);
    length = append_text(name, length, "-");
    length = append_number(name, length, counter);
    length = append_text(name, length, ".tmp");
    name[length] = '\0';
}

int create_temporary(int directory, char* name)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        temporary_name(name, static_cast<unsigned long>(getpid()), counter++);
        int file = openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file >= 0 || errno != EEXIST) {
            return file;
        }
    }
    return -1;
}

void write_out(MemberFile* file)
{
    size_t done = 0;
    while (!file->failed && done < file->buffered) {
        ssize_t written = write(file->temporary, file->buffer + done, file->buffered - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            file->failed = true;
        } else {
            done += static_cast<size_t>(written);
        }
    }
    file->buffered = 0;
}

} // namespace

MemberFile* member_file_create(const char* path)
{
    static MemberFile only_file;
    char host_path[1024];
    char directory_path[1024];
    MemberFile* file = &only_file;
    if (file->in_use) {
        return nullptr;
    }
    file->buffered = 0;
    file->failed = false;
    if (!host_extractor::host_member_path(path, host_extractor::locale_is_utf8(), host_path,
                                          sizeof host_path) ||
        !split_path(host_path, directory_path, sizeof directory_path, file->target_name,
                    sizeof file->target_name)) {
        return nullptr;
    }
    file->directory = open_directory_inside_current(directory_path);
    if (file->directory < 0) {
        return nullptr;
    }
    if (!target_can_be_written(file->directory, file->target_name)) {
        close(file->directory);
        return nullptr;
    }
    file->temporary = create_temporary(file->directory, file->temporary_name);
    if (file->temporary < 0) {
        close(file->directory);
        return nullptr;
    }
    file->in_use = true;
    return file;
}

void member_file_put(MemberFile* file, uint8_t byte)
{
    file->buffer[file->buffered++] = byte;
    if (file->buffered == sizeof file->buffer) {
        write_out(file);
    }
}

void member_file_write(MemberFile* file, const uint8_t* bytes, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i) {
        member_file_put(file, bytes[i]);
    }
}

int16_t member_file_close(MemberFile* file, bool keep)
{
    write_out(file);
    if (close(file->temporary) != 0) {
        file->failed = true;
    }
    bool kept = keep && !file->failed &&
                renameat(file->directory, file->temporary_name, file->directory, file->target_name) == 0;
    if (!kept) {
        unlinkat(file->directory, file->temporary_name, 0);
    }
    close(file->directory);
    file->in_use = false;
    return keep && !kept ? -1 : 0;
}
