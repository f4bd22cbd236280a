/*
 * Turns arguments into parallel lists of paths and identities: a directory is walked and replaced
 * by the regular files under it, and any other argument goes in untouched, even if it does not
 * exist. A walked file carries the device and inode seen here, which read_whole_file later
 * compares with the file it opens. A walk that fails or finds nothing to seal throws.
 */
#include "seal/input_files.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

#include "archive/seal_error.h"

namespace fs = std::filesystem;

namespace {

bool is_directory(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool same_file(const struct stat& one, const fs::path& path)
{
    struct stat other {};
    return lstat(path.c_str(), &other) == 0 && one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

void add_directory(const std::string& directory, const std::string& skip_path, InputFiles& inputs)
{
    struct stat skip {};
    // stat follows links, so an output path that is a link skips the file it leads to. If nothing
    // exists there yet, nothing is skipped.
    bool skipping = stat(skip_path.c_str(), &skip) == 0;
    std::vector<std::pair<std::string, FileIdentity>> found;
    std::vector<std::string> notes;
    std::error_code error;
    fs::recursive_directory_iterator walk(directory, fs::directory_options::none, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::directory_entry& entry = *walk;
        std::error_code ignored;
        // Must come first: is_regular_file follows links and would accept a link to a regular
        // file.
        if (entry.is_symlink(ignored)) {
            notes.push_back("left out '" + entry.path().string() + "', a symbolic link");
        } else if (entry.is_regular_file(ignored)) {
            struct stat status {};
            if (!(skipping && same_file(skip, entry.path())) && lstat(entry.path().c_str(), &status) == 0) {
                found.push_back({entry.path().string(), {true, status.st_dev, status.st_ino}});
            }
        } else if (!entry.is_directory(ignored)) {
            notes.push_back("left out '" + entry.path().string() + "', not a regular file");
        }
    }
    // An error ends the loop just as the last entry does; without this test a partial listing
    // would pass for a whole one.
    if (error) {
        throw SealError(directory + ": cannot read all of the directory: " + error.message());
    }
    if (found.empty()) {
        throw SealError(directory + ": the directory holds no regular file to seal");
    }
    // Sorts by the whole path, so "d/a-b" comes before "d/a/x", as '-' is below '/'.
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
