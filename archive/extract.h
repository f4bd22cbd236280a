// Writing an archive's members, already read and checked, into a directory.
// Nothing is created outside it and no symbolic link is followed: each
// directory a name needs is opened (or made) one component at a time below
// the directory, without following links. A member is written to a new file
// without a name in its directory and named only once it is complete
// (platform/unnamed_file.h), so no failure or signal damages a
// file or leaves one half written.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "archive/reader.h"

enum class ExtractResult {
    written,
    kept,    // a file of that name exists, and replacing was not asked for
    refused, // the name would lead outside the directory
    failed,  // the file or a directory on its way could not be made
};

struct ExtractOutcome {
    ExtractResult result;
    std::string reason; // for failed: what went wrong
};

struct ExtractPlace {
    int directory;   // an open descriptor of the directory to extract into
    bool overwrite;  // replace existing files
    bool utf8_names; // names become UTF-8 file names, else keep their bytes
};

// The host path of a stored name, by unseal's own rule: '/' for every '\'
// that separates (not the trail byte of a double-byte character), and with
// utf8 converted from Shift_JIS to UTF-8; a name that does not convert keeps
// its bytes. Empty for a name that holds a NUL byte.
std::string host_name(const std::string& sjis, bool utf8);

// What gives a member's bytes: writes all of them to sink, in runs.
using MemberBytes = std::function<void(ByteSink& sink)>;

// Writes one member below place.directory, with its bytes from bytes and
// its modification time from the header.
ExtractOutcome extract_member_file(const MemberEntry& member, const ExtractPlace& place, const MemberBytes& bytes);
