// Files that appear whole or not at all.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct FileIdentity;

// The whole content of a regular file. Refuses anything else (without
// waiting on a FIFO), a file larger than limit bytes, saying by how much,
// and, when listed is a found file's, any file but that one: the tree may
// have changed since it was listed.
std::vector<uint8_t> read_whole_file(const std::string& path, uint64_t limit,
                                     const FileIdentity* listed = nullptr);

// Writes bytes to a new file in path's directory, without a name until it is
// complete and flushed, and then renames it over path, so that path holds
// either its old content or the new one and no signal leaves a part of it
// (platform/unnamed_file.h); unless replace, an existing path stays as it
// is and the write is refused. The file's mode is 0755 when executable (a self-extractor is meant to
// be run), else 0666 less the umask.
void write_file_replacing(const std::string& path, std::span<const uint8_t> bytes, bool executable,
                          bool replace = true);
