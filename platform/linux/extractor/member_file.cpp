// Members' files on a Linux host. A member's path is walked one directory
// at a time from the current directory, never through a symbolic link, and
// the directories it names are made where they are missing, so no file can
// be put outside the current directory, however the tree changes meanwhile.
// A member is written to a new file without a name (unnamed_file.h) and
// renamed over the target only once all of it is written, so an existing
// file is replaced by complete data or not at all, and a symbolic link in the
// member's place is replaced, never followed. Plain C library calls only,
// and no heap: the static unseal is built without the C++ library.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/extractor_platform.h"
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
};

namespace {

MemberFile only_file;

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
        int below = usable_component(component) ? open_or_make_directory(directory, component) : -1;
        close(directory);
        directory = below;
        component = slash + 1;
    }
    if (directory < 0) {
        return -1;
    }
    size_t length = strlen(component);
    if (!usable_component(component) || length >= target_size) {
        close(directory);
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
        } else {
            done += static_cast<size_t>(written);
        }
    }
    file->buffered = 0;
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

} // namespace

MemberFile* member_file_create(const char* path)
{
    MemberFile* file = &only_file;
    char host_path[1024];
    if (file->in_use || !host_extractor::host_member_path(path, host_console::file_names_are_utf8(),
                                                          host_path, sizeof host_path)) {
        return nullptr;
    }
    file->buffered = 0;
    file->failed = false;
    file->directory = open_member_directory(host_path, file->target_name, sizeof file->target_name);
    if (file->directory < 0) {
        return nullptr;
    }
    if (!target_can_be_written(file->directory, file->target_name)) {
        close(file->directory);
        return nullptr;
    }
    file->temporary = unnamed_file_create(file->directory, ".unseal-");
    if (file->temporary < 0) {
        close(file->directory);
        return nullptr;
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
    bool kept = false;
    if (keep && !file->failed) {
        set_member_time(file, time, date);
        kept = unnamed_file_keep(file->target_name) == 0;
    } else {
        unnamed_file_drop();
    }
    close(file->directory);
    file->in_use = false;
    return keep && !kept ? -1 : 0;
}
