#include "seal/stub_location.h"

#include <algorithm>

#include "archive/seal_error.h"
#include "platform/host_system.h"

namespace {

// directory/relative, each "." and each "name/.." taken out: spelt plainly,
// without a path library, whose start costs a small archive's listing more
// than the listing.
std::string beside(const std::string& directory, const char* relative)
{
    std::string joined = directory + "/" + relative;
    bool absolute = joined.front() == '/';
    std::vector<std::string> parts;
    for (size_t begin = 0; begin <= joined.size();) {
        size_t end = std::min(joined.find('/', begin), joined.size());
        std::string part = joined.substr(begin, end - begin);
        begin = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part != "..") {
            parts.push_back(part);
        } else if (!parts.empty() && parts.back() != "..") {
            parts.pop_back();
        } else if (!absolute) {
            parts.push_back(part); // above a relative directory
        }
    }
    std::string path = absolute ? "/" : "";
    for (const std::string& part : parts) {
        path += (path.empty() || path == "/" ? "" : "/") + part;
    }
    return path.empty() ? "." : path;
}

bool exists(const std::string& path)
{
    host::FileStatus status{};
    return host::file_status(path, true, status) == 0;
}

} // namespace

// Installed, the Linux stub is a program of the package's own, not a
// command (BIN/../lib/mojiview/unseal); the DOS and Windows stubs are data
// for any machine (BIN/../share/mojiview/dos/UNSEAL.EXE, .../windows/...). A
// build tree also has its own: the unseal it builds beside seal in bin/, the
// DOS build in dos/bin/, the Windows one in windows/bin/.
std::vector<std::string> stub_candidates(const StubKind& target, const std::string& bin_directory)
{
    std::vector<std::string> paths = {beside(bin_directory, target.installed_stub)};
    if (exists(beside(bin_directory, "../CMakeCache.txt"))) {
        paths.push_back(beside(bin_directory, target.built_stub));
    }
    return paths;
}

std::string find_stub(const StubKind& target, const std::string& bin_directory)
{
    std::vector<std::string> paths = stub_candidates(target, bin_directory);
    for (const std::string& path : paths) {
        if (exists(path)) {
            return path;
        }
    }
    std::string tried = paths.size() == 1 ? paths.front() + " does not exist"
                                          : "neither " + paths[0] + " nor " + paths[1] + " exists";
    throw SealError("no stub for --target " + std::string(target.target) + ": " + tried +
                    " (the unseal to copy; name one with --stub)");
}

std::string own_directory()
{
    std::string self = host::own_path();
    if (self.empty()) {
        throw SealError("cannot find seal's own directory to look for the stub; name it with --stub");
    }
    return self.substr(0, self.rfind('/') + 1);
}
