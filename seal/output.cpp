#include "seal/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/descriptor.h"
#include "archive/seal_error.h"
#include "platform/shared/unnamed_file.h"
#include "seal/input_files.h"

namespace {

[[noreturn]] void fail(const std::string& path, const char* what, int error)
{
    throw SealError(path + ": " + what + ": " + std::strerror(error));
}

mode_t current_umask()
{
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

std::vector<uint8_t> read_whole_file(const std::string& path, uint64_t limit, const FileIdentity* listed)
{
    // O_NONBLOCK: a FIFO is opened at once, and then refused.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        fail(path, "cannot open", errno);
    }
    struct stat status {};
    if (fstat(file.get(), &status) != 0) {
        fail(path, "cannot examine", errno);
    }
    if (listed != nullptr && listed->found &&
        (status.st_dev != listed->device || status.st_ino != listed->inode)) {
        throw SealError(path + " is no longer the file found below its directory: it was replaced meanwhile");
    }
    if (!S_ISREG(status.st_mode)) {
        throw SealError(path + ": not a regular file");
    }
    uint64_t size = static_cast<uint64_t>(status.st_size);
    if (size > limit) {
        throw SealError(path + " is " + std::to_string(size) + " bytes, " + std::to_string(size - limit) +
                        " over the " + std::to_string(limit) + "-byte limit");
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(size)); // one buffer for the whole file, not one that doubles
    uint8_t chunk[65536];
    for (;;) {
        ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(path, "cannot read", errno);
        }
        if (got == 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > limit) {
            throw SealError(path + " grew past the " + std::to_string(limit) +
                            "-byte limit while being read");
        }
    }
    return bytes;
}

void write_file_replacing(const std::string& path, std::span<const uint8_t> bytes, bool executable)
{
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    Descriptor directory(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    int file = directory.get() < 0 ? -1 : unnamed_file_create(directory.get(), ".seal-");
    if (file < 0) {
        fail(path, "cannot create a file beside it", errno);
    }
    int error = 0;
    mode_t mode = executable ? 0755 : (0666 & ~current_umask());
    const uint8_t* next = bytes.data();
    size_t left = bytes.size();
    while (left > 0 && error == 0) {
        ssize_t written = ::write(file, next, left);
        if (written < 0) {
            if (errno != EINTR) {
                error = errno;
            }
            continue;
        }
        next += written;
        left -= static_cast<size_t>(written);
    }
    if (error == 0 && fchmod(file, mode) != 0) {
        error = errno;
    }
    if (error == 0 && fsync(file) != 0) {
        error = errno;
    }
    if (error != 0) {
        unnamed_file_drop();
    } else {
        error = unnamed_file_keep(name.c_str());
    }
    if (error != 0) {
        fail(path, "cannot write", error);
    }
}
