#include "seal/input_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "archive/seal_error.h"
#include "platform/host_system.h"

namespace fs = std::filesystem;

namespace {

bool is_directory(const std::string& path)
{
    host::FileStatus status{};
    return host::file_status(path, true, status) == 0 && status.kind == host::FileKind::directory;
}

bool same_file(const host::FileStatus& one, const fs::path& path)
{
    host::FileStatus other{};
    return host::file_status(path.string(), false, other) == 0 && one.device == other.device &&
           one.inode == other.inode;
}

void add_directory(const std::string& directory, const std::string& skip_path, InputFiles& inputs)
{
    host::FileStatus skip{};
    bool skipping = host::file_status(skip_path, true, skip) == 0;
    std::vector<std::pair<std::string, FileIdentity>> found;
    std::vector<std::string> notes;
    std::error_code error;
    fs::recursive_directory_iterator walk(directory, fs::directory_options::none, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::directory_entry& entry = *walk;
        std::error_code ignored;
        if (entry.is_symlink(ignored)) {
            notes.push_back("left out '" + entry.path().string() + "', a symbolic link");
        } else if (entry.is_regular_file(ignored)) {
            host::FileStatus status{};
            if (!(skipping && same_file(skip, entry.path())) &&
                host::file_status(entry.path().string(), false, status) == 0) {
                found.push_back({entry.path().string(), {true, status.device, status.inode}});
            }
        } else if (!entry.is_directory(ignored)) {
            notes.push_back("left out '" + entry.path().string() + "', not a regular file");
        }
    }
    if (error) {
        throw SealError(directory + ": cannot read all of the directory: " + error.message());
    }
    if (found.empty()) {
        throw SealError(directory + ": the directory holds no regular file to seal");
    }
    std::sort(found.begin(), found.end(),
              [](const auto& one, const auto& other) { return one.first < other.first; });
    std::sort(notes.begin(), notes.end());
    for (const auto& [path, identity] : found) {
        inputs.files.push_back(path);
        inputs.identities.push_back(identity);
    }
    inputs.notes.insert(inputs.notes.end(), notes.begin(), notes.end());
}

} // namespace

InputFiles input_files(const std::vector<std::string>& arguments, const std::string& skip_path)
{
    InputFiles inputs;
    for (const std::string& argument : arguments) {
        if (is_directory(argument)) {
            add_directory(argument, skip_path, inputs);
        } else {
            inputs.files.push_back(argument);
            // With found false, read_whole_file skips the identity check; the entry keeps both
            // lists at the same length.
            inputs.identities.push_back({false, 0, 0});
        }
    }
    return inputs;
}
