#include "seal/output.h"

#include <cerrno>

#include "archive/seal_error.h"
#include "platform/host_system.h"
#include "seal/input_files.h"

namespace {

[[noreturn]] void fail(const std::string& path, const char* what, int error)
{
    throw SealError(path + ": " + what + ": " + host::error_text(error));
}

} // namespace

std::vector<uint8_t> read_whole_file(const std::string& path, uint64_t limit, const FileIdentity* listed)
{
    // A FIFO is opened at once, and then refused.
    host::Handle file(host::open_to_read(path));
    if (file.get() < 0) {
        fail(path, "cannot open", errno);
    }
    host::FileStatus status{};
    if (int error = host::open_file_status(file.get(), status); error != 0) {
        fail(path, "cannot examine", error);
    }
    if (listed != nullptr && listed->found &&
        (status.device != listed->device || status.inode != listed->inode)) {
        throw SealError(path + " is no longer the file found below its directory: it was replaced meanwhile");
    }
    if (status.kind != host::FileKind::regular) {
        throw SealError(path + ": not a regular file");
    }
    uint64_t size = status.size;
    if (size > limit) {
        throw SealError(path + " is " + std::to_string(size) + " bytes, " + std::to_string(size - limit) +
                        " over the " + std::to_string(limit) + "-byte limit");
    }
    // Read straight into one buffer of the size the file has; what a file
    // that grows meanwhile holds past it comes a piece at a time, to the end
    // or to the limit.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    size_t held = 0;
    uint8_t more[4096];
    for (;;) {
        bool full = held == bytes.size();
        long got = full ? host::read_some(file.get(), more, sizeof more)
                        : host::read_some(file.get(), bytes.data() + held, bytes.size() - held);
        if (got < 0) {
            fail(path, "cannot read", errno);
        }
        if (got == 0) {
            break;
        }
        if (full) {
            bytes.insert(bytes.end(), more, more + got);
        }
        held += static_cast<size_t>(got);
        if (held > limit) {
            throw SealError(path + " grew past the " + std::to_string(limit) +
                            "-byte limit while being read");
        }
    }
    bytes.resize(held);
    return bytes;
}

void write_file_replacing(const std::string& path, std::span<const uint8_t> bytes, bool executable, bool replace)
{
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    host::Handle directory(host::open_directory_to_create_in(folder));
    int file = directory.get() < 0 ? -1 : unnamed_file_create(directory.get(), ".seal-");
    if (file < 0) {
        fail(path, "cannot create a file beside it", errno);
    }
    int error = host::write_all(file, bytes.data(), bytes.size());
    if (error == 0) {
        error = host::set_file_mode(file, executable);
    }
    if (error == 0) {
        error = host::flush_to_disk(file);
    }
    if (error != 0) {
        unnamed_file_drop();
    } else {
        error = replace ? unnamed_file_keep(name.c_str()) : unnamed_file_keep_new(name.c_str());
    }
    if (error == EEXIST && !replace) {
        throw SealError(path + " appeared while it was being made; it is kept (give --overwrite to replace it)");
    }
    if (error != 0) {
        fail(path, "cannot write", error);
    }
}
