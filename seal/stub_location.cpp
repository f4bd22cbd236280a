#include "seal/stub_location.h"

#include <filesystem>

#include "archive/seal_error.h"
#include "platform/host_system.h"

namespace {

std::string beside(const std::string& directory, const char* relative)
{
    return (std::filesystem::path(directory) / relative).lexically_normal().string();
}

bool exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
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
