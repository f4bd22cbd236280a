// platform/host_system.h over POSIX (Linux's glibc): a handle is a file
// descriptor, opened close-on-exec.
#include "platform/host_system.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/extractor/quiet_terminal.h"

namespace host {

namespace {

FileKind kind_of(mode_t mode)
{
    if (S_ISREG(mode)) {
        return FileKind::regular;
    }
    if (S_ISDIR(mode)) {
        return FileKind::directory;
    }
    return S_ISLNK(mode) ? FileKind::symbolic_link : FileKind::other;
}

int status_from(int result, const struct stat& found, FileStatus& status)
{
    if (result != 0) {
        return errno;
    }
    status = {kind_of(found.st_mode), static_cast<uint64_t>(found.st_size),
              static_cast<uint64_t>(found.st_dev), static_cast<uint64_t>(found.st_ino),
              static_cast<int64_t>(found.st_mtime)};
    return 0;
}

int error_of(int result)
{
    return result == 0 ? 0 : errno;
}

mode_t current_umask()
{
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

void Handle::reset(int handle)
{
    if (handle_ >= 0) {
        ::close(handle_);
    }
    handle_ = handle;
}

std::string error_text(int error)
{
    return std::strerror(error);
}

int file_status(const std::string& path, bool follow_links, FileStatus& status)
{
    struct stat found {};
    return status_from(follow_links ? stat(path.c_str(), &found) : lstat(path.c_str(), &found), found,
                       status);
}

int file_status_in(int directory, const std::string& name, FileStatus& status)
{
    struct stat found {};
    return status_from(fstatat(directory, name.c_str(), &found, AT_SYMLINK_NOFOLLOW), found, status);
}

int open_file_status(int handle, FileStatus& status)
{
    struct stat found {};
    return status_from(fstat(handle, &found), found, status);
}

int may_create_in(const std::string& directory)
{
    return error_of(faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS));
}

int open_to_read(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

long read_some(int file, uint8_t* bytes, size_t count)
{
    for (;;) {
        ssize_t got = ::read(file, bytes, count);
        if (got >= 0 || errno != EINTR) {
            return static_cast<long>(got);
        }
    }
}

int write_all(int file, const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        ssize_t written = ::write(file, bytes, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return 0;
}

int set_file_mode(int file, bool executable)
{
    return error_of(fchmod(file, executable ? 0755 : (0666 & ~current_umask())));
}

int set_file_time(int file, int64_t moment)
{
    timespec times[2] = {{static_cast<time_t>(moment), 0}, {static_cast<time_t>(moment), 0}};
    return error_of(futimens(file, times));
}

int flush_to_disk(int file)
{
    return error_of(fsync(file));
}

int open_directory(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int open_directory_to_create_in(const std::string& path)
{
    return ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int open_directory_in(int directory, const std::string& name)
{
    return openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int duplicate_directory(int directory)
{
    return fcntl(directory, F_DUPFD_CLOEXEC, 0);
}

int make_directory(const std::string& path)
{
    return error_of(mkdir(path.c_str(), 0777));
}

int make_directory_in(int directory, const std::string& name)
{
    return error_of(mkdirat(directory, name.c_str(), 0777));
}

bool input_is_terminal()
{
    return isatty(STDIN_FILENO) != 0;
}

int error_terminal_columns()
{
    if (isatty(STDERR_FILENO) == 0) {
        return 0;
    }
    winsize size{};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

bool echo_off()
{
    return quiet_terminal_on(true, true);
}

void echo_on()
{
    quiet_terminal_off();
}

std::string own_path()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length <= 0 ? std::string() : std::string(path, static_cast<size_t>(length));
}

} // namespace host
