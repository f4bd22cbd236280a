#include "archive/extract.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/extractor/host_member_path.h"
#include "archive/descriptor.h"
#include "archive/interruption.h"

namespace {

ExtractOutcome failure(const std::string& reason)
{
    return {ExtractResult::failed, reason};
}

std::string system_reason(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

std::vector<std::string> split_components(const std::string& path)
{
    std::vector<std::string> components;
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        components.push_back(
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) {
            return components;
        }
        start = slash + 1;
    }
}

bool usable_component(const std::string& component)
{
    return !component.empty() && component != "." && component != ".." &&
           component.find('\0') == std::string::npos;
}

// Opens the directory component below parent, making it when it is missing.
// A symbolic link in its place is not followed.
int open_or_make_directory(int parent, const std::string& component, std::string& reason)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = openat(parent, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            return fd;
        }
        int error = errno;
        if (error == ENOENT) {
            if (mkdirat(parent, component.c_str(), 0777) != 0 && errno != EEXIST) {
                reason = system_reason("cannot make the directory " + component, errno);
                return -1;
            }
            continue;
        }
        struct stat status {};
        if (fstatat(parent, component.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(status.st_mode)) {
            reason = component + " on its way is a symbolic link, which is not followed";
        } else if (error == ENOTDIR) {
            reason = component + " on its way is not a directory";
        } else {
            reason = system_reason("cannot open the directory " + component, error);
        }
        return -1;
    }
    reason = "the directory " + component + " vanished while being made";
    return -1;
}

int create_temporary(int directory, std::string& name)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        name = ".seal-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
        int fd = -1;
        int error = 0;
        {
            InterruptionsHeld held;
            fd = openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            error = errno;
            if (fd >= 0) {
                remove_on_interruption(directory, name.c_str());
            }
        }
        errno = error;
        if (fd >= 0 || error != EEXIST) {
            return fd;
        }
    }
    return -1;
}

int write_all(int fd, const std::vector<uint8_t>& data)
{
    const uint8_t* next = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t written = ::write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        next += written;
        left -= static_cast<size_t>(written);
    }
    return 0;
}

// Writes the data to a temporary file in directory, with the member's time.
// 0, or the errno of what failed (the temporary is gone then).
int write_temporary(int directory, const MemberEntry& member, std::string& temporary)
{
    Descriptor file(create_temporary(directory, temporary));
    if (file.get() < 0) {
        return errno;
    }
    int error = write_all(file.get(), member.data);
    std::time_t moment = 0;
    if (error == 0 && dos_moment(member.stamp, moment)) {
        timespec times[2] = {{moment, 0}, {moment, 0}};
        if (futimens(file.get(), times) != 0) {
            error = errno;
        }
    }
    if (error == 0 && fsync(file.get()) != 0) {
        error = errno;
    }
    if (::close(file.release()) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        unlinkat(directory, temporary.c_str(), 0);
        forget_on_interruption();
    }
    return error;
}

// Puts the temporary in place of target. Without overwrite an existing
// target, also one made meanwhile, stays: EEXIST.
int move_into_place(int directory, const std::string& temporary, const std::string& target, bool overwrite)
{
    if (overwrite) {
        return renameat(directory, temporary.c_str(), directory, target.c_str()) == 0 ? 0 : errno;
    }
    if (renameat2(directory, temporary.c_str(), directory, target.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without the no-replace rename: a link is never made over
    // an existing name either.
    if (linkat(directory, temporary.c_str(), directory, target.c_str(), 0) != 0) {
        return errno;
    }
    unlinkat(directory, temporary.c_str(), 0);
    return 0;
}

} // namespace

std::string host_name(const std::string& sjis, bool utf8)
{
    // A stored name is at most 255 bytes, 765 in UTF-8.
    char path[1024];
    if (sjis.find('\0') != std::string::npos ||
        !host_extractor::host_member_path(sjis.c_str(), utf8, path, sizeof path)) {
        return "";
    }
    return path;
}

ExtractOutcome extract_member_file(const MemberEntry& member, const ExtractPlace& place)
{
    if (!member.name_is_safe) {
        return {ExtractResult::refused, ""};
    }
    std::vector<std::string> components = split_components(host_name(member.name, place.utf8_names));
    for (const std::string& component : components) {
        if (!usable_component(component)) {
            return {ExtractResult::refused, ""};
        }
    }

    Descriptor directory(fcntl(place.directory, F_DUPFD_CLOEXEC, 0));
    if (directory.get() < 0) {
        return failure(system_reason("cannot use the directory", errno));
    }
    for (size_t index = 0; index + 1 < components.size(); ++index) {
        std::string reason;
        directory.reset(open_or_make_directory(directory.get(), components[index], reason));
        if (directory.get() < 0) {
            return failure(reason);
        }
    }

    const std::string& target = components.back();
    struct stat status {};
    if (fstatat(directory.get(), target.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(status.st_mode)) {
            return failure("a directory of that name is in the way");
        }
        if (!place.overwrite) {
            return {ExtractResult::kept, ""};
        }
    }

    std::string temporary;
    int error = write_temporary(directory.get(), member, temporary);
    if (error != 0) {
        return failure(system_reason("cannot write", error));
    }
    error = move_into_place(directory.get(), temporary, target, place.overwrite);
    if (error != 0) {
        unlinkat(directory.get(), temporary.c_str(), 0);
    }
    forget_on_interruption();
    if (error != 0) {
        if (error == EEXIST) {
            return {ExtractResult::kept, ""};
        }
        return failure(system_reason("cannot put the file in place", error));
    }
    return {ExtractResult::written, ""};
}
