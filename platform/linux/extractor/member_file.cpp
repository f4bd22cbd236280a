// Members' files on a Linux host. A member's path is walked one directory
// at a time from the current directory, never through a symbolic link, and
// the directories it names are made where they are missing, so no file can
// be put outside the current directory, however the tree changes meanwhile.
// A member is written to a new file without a name (unnamed_file.h) and
// renamed over the target only once all of it is written, so an existing
// file is replaced by complete data or not at all, and a symbolic link in the
// member's place is replaced, never followed. What failed, and why, goes to
// standard error (member_file_report.h). Plain C library calls only, and no
// heap: the static unseal is built without the C++ library.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/extractor_platform.h"
#include "platform/linux/extractor/member_file_report.h"
#include "platform/linux/extractor/program_file.h"
#include "platform/process.h"
#include "platform/shared/locale_charset.h"
#include "platform/shared/dos_time.h"
#include "platform/shared/host_member_path.h"
#include "platform/unnamed_file.h"

struct MemberFile {
    bool in_use;   // the walk writes one member at a time
    int directory; // the directory the member goes in
    int temporary; // the file being written, without a name yet
    char target_name[NAME_MAX + 1];
    unsigned char buffer[65536];
    size_t buffered;
    bool failed; // a write failed; the member cannot be kept
    int error;   // the errno of the write that failed
};

namespace {

MemberFile only_file;

// The members' files so far, and the reason of the last failure, held until
// the walk has written its own line of that member to standard output.
struct FileFailures {
    unsigned long tried;
    unsigned long failed;
    const char* pending_what; // "create" or "write", or nullptr
    int pending_error;
    char name[1024]; // the host path of the member being made
};
FileFailures failures;

void write_error_text(const char* text)
{
    size_t length = strlen(text);
    while (length > 0) {
        ssize_t written = write(STDERR_FILENO, text, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
}

void write_error_number(unsigned long number)
{
    char digits[24];
    size_t at = sizeof digits;
    digits[--at] = '\0';
    do {
        digits[--at] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    write_error_text(digits + at);
}

// Counts the member as not written; the reason, when the system gave one,
// is said once the walk's line of it is out.
void note_failure(const char* what, int error)
{
    ++failures.failed;
    failures.pending_what = what;
    failures.pending_error = error;
}

// "unseal: cannot write docs/a.txt: No space left on device", after what
// standard output holds. The name's control bytes show as '_', as on the
// walk's lines.
void write_pending_failure()
{
    if (failures.pending_what == nullptr) {
        return;
    }
    platform_console_flush();
    for (char* c = failures.name; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) {
            *c = '_';
        }
    }
    write_error_text("unseal: cannot ");
    write_error_text(failures.pending_what);
    write_error_text(" ");
    write_error_text(failures.name);
    write_error_text(": ");
    write_error_text(strerror(failures.pending_error));
    write_error_text("\n");
    failures.pending_what = nullptr;
}

bool usable_component(const char* component)
{
    return component[0] != '\0' && strcmp(component, ".") != 0 && strcmp(component, "..") != 0;
}

// The directory component below parent, made when it is missing; a symbolic
// link in its place is not followed. -1 when it cannot be had.
int open_or_make_directory(int parent, const char* component)
{
    const int flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int directory = openat(parent, component, flags);
    if (directory < 0 && errno == ENOENT && (mkdirat(parent, component, 0777) == 0 || errno == EEXIST)) {
        directory = openat(parent, component, flags);
    }
    return directory;
}

// Opens the directory of the host path (cut into its components in place)
// from the current directory, component by component, and copies the last
// component, the file's name, into target. -1 when a component is empty,
// "." or "..", is a symbolic link or no directory, or cannot be made.
int open_member_directory(char* path, char* target, size_t target_size)
{
    int directory = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    char* component = path;
    char* slash;
    while (directory >= 0 && (slash = strchr(component, '/')) != nullptr) {
        *slash = '\0';
        errno = EINVAL;
        int below = usable_component(component) ? open_or_make_directory(directory, component) : -1;
        int error = errno;
        close(directory);
        errno = error;
        directory = below;
        component = slash + 1;
    }
    if (directory < 0) {
        return -1;
    }
    size_t length = strlen(component);
    if (!usable_component(component) || length >= target_size) {
        close(directory);
        errno = length >= target_size ? ENAMETOOLONG : EINVAL;
        return -1;
    }
    memcpy(target, component, length + 1);
    return directory;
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
        errno = EISDIR;
        return false;
    }
    if (S_ISREG(status.st_mode)) {
        return faccessat(directory, target, W_OK, AT_EACCESS) == 0;
    }
    return true;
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
            file->error = written < 0 ? errno : EIO;
        } else {
            done += static_cast<size_t>(written);
        }
    }
    file->buffered = 0;
    release_image_left_behind();
}

// Dates the file by its header, as seal -x does; where the header's time
// cannot be had, or the file system refuses it, the file keeps the time of
// its write.
void set_member_time(const MemberFile* file, uint16_t time, uint16_t date)
{
    time_t moment = 0;
    if (dos_time_moment(time, date, &moment)) {
        struct timespec times[2] = {{moment, 0}, {moment, 0}};
        futimens(file->temporary, times);
    }
}

// Ends a member_file_create that failed: errno says why.
MemberFile* not_created(int directory)
{
    int error = errno;
    if (directory >= 0) {
        close(directory);
    }
    note_failure("create", error);
    return nullptr;
}

} // namespace

MemberFile* member_file_create(const char* path)
{
    MemberFile* file = &only_file;
    write_pending_failure();
    if (file->in_use) {
        return nullptr;
    }
    ++failures.tried;
    char host_path[1024];
    if (!host_extractor::host_member_path(path, host_console::file_names_are_utf8(), host_path,
                                          sizeof host_path)) {
        memcpy(failures.name, path, strlen(path) + 1); // a stored name is at most 255 bytes
        errno = ENAMETOOLONG;
        return not_created(-1);
    }
    memcpy(failures.name, host_path, sizeof host_path);
    file->buffered = 0;
    file->failed = false;
    file->directory = open_member_directory(host_path, file->target_name, sizeof file->target_name);
    if (file->directory < 0) {
        return not_created(-1);
    }
    if (!target_can_be_written(file->directory, file->target_name)) {
        return not_created(file->directory);
    }
    file->temporary = unnamed_file_create(file->directory, ".unseal-");
    if (file->temporary < 0) {
        return not_created(file->directory);
    }
    file->in_use = true;
    return file;
}

void member_file_write(MemberFile* file, const uint8_t* bytes, uint16_t count)
{
    size_t left = count;
    while (left > 0) {
        size_t room = sizeof file->buffer - file->buffered;
        size_t part = left < room ? left : room;
        memcpy(file->buffer + file->buffered, bytes, part);
        file->buffered += part;
        bytes += part;
        left -= part;
        if (file->buffered == sizeof file->buffer) {
            write_out(file);
        }
    }
}

int16_t member_file_close(MemberFile* file, bool keep, uint16_t time, uint16_t date)
{
    write_out(file);
    int error = keep && file->failed ? file->error : 0;
    if (keep && !file->failed) {
        set_member_time(file, time, date);
        error = unnamed_file_keep(file->target_name);
    } else {
        unnamed_file_drop();
    }
    close(file->directory);
    file->in_use = false;
    if (!keep) {
        ++failures.failed; // a CRC error, or a walk that ended within it: said on standard output
    } else if (error != 0) {
        note_failure("write", error);
    }
    return keep && error != 0 ? -1 : 0;
}

void member_files_report()
{
    write_pending_failure();
    if (failures.failed == 0) {
        return;
    }
    write_error_text("unseal: ");
    write_error_number(failures.failed);
    write_error_text(" of ");
    write_error_number(failures.tried);
    write_error_text(failures.tried == 1 ? " file not written\n" : " files not written\n");
}
