// The files that seal's FILE arguments name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Which file a path led to when it was listed; found is false for a file
// named as an argument, which is read wherever its path leads.
struct FileIdentity {
    bool found;
    uint64_t device;
    uint64_t inode;
};

struct InputFiles {
    std::vector<std::string> files;       // the paths to seal, in order
    std::vector<FileIdentity> identities; // of each of files
    std::vector<std::string> notes;       // what was left out below a directory, and why
};

// Each argument as it is, except a directory, which stands for the regular
// files below it, in the byte order of their paths (the order of a sorted
// listing, the same on every run). Below a directory no symbolic link is
// followed: links, and anything else that is no regular file, are left out
// with a note, and so is the file at skip_path (the output being written),
// when it exists. Refuses a directory that cannot be read and a directory
// argument that holds no regular file. A file found below a directory is
// to be read only if it is still the one listed (see read_whole_file).
InputFiles input_files(const std::vector<std::string>& arguments, const std::string& skip_path);
