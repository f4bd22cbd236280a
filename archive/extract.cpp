#include "archive/extract.h"

#include <cerrno>
#include <cstdio>

#include "platform/host_system.h"
#include "platform/shared/dos_time.h"
#include "platform/shared/host_member_path.h"

namespace {

ExtractOutcome failure(const std::string& reason)
{
    return {ExtractResult::failed, reason};
}

std::string system_reason(const std::string& what, int error)
{
    return what + ": " + host::error_text(error);
}

// Empty parts are kept, so that usable_component can refuse them: "a//b" gives "a", "" and "b",
// and an empty path gives one empty part. The result thus has at least one element, which
// components.back() relies on.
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
        int fd = host::open_directory_in(parent, component);
        if (fd >= 0) {
            return fd;
        }
        int error = errno;
        if (error == ENOENT) {
            int made = host::make_directory_in(parent, component);
            if (made != 0 && made != EEXIST) {
                reason = system_reason("cannot make the directory " + component, made);
                return -1;
            }
            continue;
        }
        host::FileStatus status{};
        if (host::file_status_in(parent, component, status) == 0 &&
            status.kind == host::FileKind::symbolic_link) {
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

// A member's bytes on their way to its file, a buffer at a time. After a
// write fails, the rest is dropped.
struct FileSink {
    int file;
    int error; // the errno of the write that failed, else 0
    std::vector<uint8_t> buffer;
};

void flush(FileSink& sink)
{
    if (sink.error == 0) {
        sink.error = host::write_all(sink.file, sink.buffer.data(), sink.buffer.size());
    }
    sink.buffer.clear();
}

void take_bytes(void* context, const uint8_t* bytes, uint16_t count)
{
    auto& sink = *static_cast<FileSink*>(context);
    if (sink.buffer.size() + count > sink.buffer.capacity()) {
        flush(sink);
    }
    sink.buffer.insert(sink.buffer.end(), bytes, bytes + count);
}

// Writes the member's bytes to a new file in directory (unnamed_file.h), with
// its time, and flushes it to the disk. 0, or the errno of what failed;
// nothing of the file is left then.
int write_member(int directory, const MemberEntry& member, const MemberBytes& bytes)
{
    int file = unnamed_file_create(directory, ".seal-");
    if (file < 0) {
        return errno;
    }
    FileSink output{file, 0, {}};
    output.buffer.reserve(size_t{1} << 16); // a run is shorter
    ByteSink sink = {take_bytes, &output};
    bytes(sink);
    flush(output);
    int error = output.error;
    std::time_t moment = 0;
    if (error == 0 && dos_time_moment(member.stamp.time, member.stamp.date, &moment)) {
        error = host::set_file_time(file, moment);
    }
    if (error == 0) {
        error = host::flush_to_disk(file);
    }
    if (error != 0) {
        unnamed_file_drop();
    }
    return error;
}

} // namespace

std::string host_name(const std::string& sjis, bool utf8)
{
    // A stored name is at most 255 bytes, 765 in UTF-8.
    char path[1024];
    // c_str() would end at a NUL and yield a shortened name. The empty result becomes a single
    // empty component, which extract_member_file refuses.
    if (sjis.find('\0') != std::string::npos ||
        !host_extractor::host_member_path(sjis.c_str(), utf8, path, sizeof path)) {
        return "";
    }
    return path;
}

ExtractOutcome extract_member_file(const MemberEntry& member, const ExtractPlace& place, const MemberBytes& bytes)
{
    if (!member.name_is_safe()) {
        return {ExtractResult::refused, ""};
    }
    std::vector<std::string> components = split_components(host_name(member.name, place.utf8_names));
    for (const std::string& component : components) {
        if (!usable_component(component)) {
            return {ExtractResult::refused, ""};
        }
    }

    host::Handle directory(host::duplicate_directory(place.directory));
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
    host::FileStatus status{};
    if (host::file_status_in(directory.get(), target, status) == 0) {
        if (status.kind == host::FileKind::directory) {
            return failure("a directory of that name is in the way");
        }
        if (!place.overwrite) {
            return {ExtractResult::kept, ""};
        }
    }

    int error = write_member(directory.get(), member, bytes);
    if (error != 0) {
        return failure(system_reason("cannot write", error));
    }
    // Without overwrite an existing target, also one made meanwhile, stays.
    error = place.overwrite ? unnamed_file_keep(target.c_str()) : unnamed_file_keep_new(target.c_str());
    if (error == EEXIST) {
        return {ExtractResult::kept, ""};
    }
    if (error != 0) {
        return failure(system_reason("cannot put the file in place", error));
    }
    return {ExtractResult::written, ""};
}
