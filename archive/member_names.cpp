#include "archive/member_names.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "archive/seal_error.h"
#include "extractor/dos_name.h"
#include "extractor/member_path.h"
#include "extractor/windows_name.h"
#include "codec/cp932_utf8.h"
#include "platform/shared/host_member_path.h"

namespace {

// Indexes count from 0 and labels from 1, so index 0 gives "member 1".
std::string label_of(size_t index)
{
    return "member " + std::to_string(index + 1);
}

// A name as the target's file system tells files apart.
using NameKey = std::string;

// DOS: capitals for small letters outside double-byte characters, '\' for
// '/', as dos_names_match compares.
NameKey dos_key(const std::string& name)
{
    NameKey key;
    for (size_t at = 0; at < name.size(); ++at) {
        auto byte = static_cast<uint8_t>(name[at]);
        // A pair is copied whole because its trail byte can have the value of a small letter:
        // raising 83 61 to 83 41 would give another character and a false clash. A lead byte at
        // the very end has no partner and is copied alone by the last branch.
        if (is_sjis_lead_byte(byte) && at + 1 < name.size()) {
            key += name.substr(at, 2);
            ++at;
        } else if (byte == '/') {
            key += '\\';
        } else {
            key += static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte);
        }
    }
    return key;
}

// A UTF-16 unit as Windows compares names without case: the small letters
// of code page 932's characters as capitals (Latin, full-width Latin,
// Greek, Cyrillic and the small Roman numerals).
uint32_t windows_folded(uint32_t unit)
{
    struct Range {
        uint32_t first, last, capital;
    };
    static constexpr Range small_letters[] = {{'a', 'z', 'A'},         {0xFF41, 0xFF5A, 0xFF21},
                                              {0x03B1, 0x03C9, 0x0391}, {0x0430, 0x044F, 0x0410},
                                              {0x0450, 0x045F, 0x0400}, {0x2170, 0x217F, 0x2160}};
    for (const Range& range : small_letters) {
        if (unit >= range.first && unit <= range.last) {
            return unit - range.first + range.capital;
        }
    }
    return unit;
}

// Windows: the name in the UTF-16 form that the Windows unseal creates (by
// the project's code page 932 table, as platform/windows/member_name.cpp
// converts it), case folded, '\' between directories, kept as UTF-8;
// nothing when a byte or pair has no character.
std::optional<NameKey> windows_key(const std::string& name)
{
    NameKey key;
    const auto* c = reinterpret_cast<const uint8_t*>(name.c_str());
    while (*c != '\0') {
        uint32_t unit = 0;
        if (is_sjis_lead_byte(c[0]) && is_sjis_trail_byte(c[1])) {
            unit = codec::cp932_character(c[0], c[1]);
            c += 2;
        } else {
            unit = *c == '/' ? '\\' : *c < 0x80 ? *c : codec::cp932_character(*c, 0);
            ++c;
        }
        if (unit == 0) {
            return std::nullopt;
        }
        char utf8[4];
        key.append(utf8, codec::put_utf8(windows_folded(unit), utf8));
    }
    return key;
}

// The most folders the Windows unseal opens below the current one.
constexpr int windows_folder_depth = 63;

// Why the Windows unseal creates no file of the name; empty when it does.
std::string windows_name_problem_of(const std::string& name)
{
    WindowsNameProblem problem = windows_name_problem(name.c_str());
    if (problem != WindowsNameProblem::none) {
        return std::string("not a name Windows writes as it is listed (") + windows_name_problem_text(problem) +
               "), which the Windows unseal does not create";
    }
    std::optional<NameKey> key = windows_key(name);
    if (!key) {
        return "a character that code page 932 lacks, which the Windows unseal does not create";
    }
    if (std::count(key->begin(), key->end(), '\\') > windows_folder_depth) {
        return "more than " + std::to_string(windows_folder_depth) +
               " folders deep, which the Windows unseal does not create";
    }
    return {};
}

// Linux: the host path under one of unseal's conversions ('/' between
// directories).
NameKey host_key(const std::string& name, bool utf8)
{
    char path[1024];
    if (!host_extractor::host_member_path(name.c_str(), utf8, path, sizeof path)) {
        return "\n" + name; // too long for any host path: it meets no other
    }
    return path;
}

// True when a component of the host path, under either of unseal's name
// conversions, is longer than a Linux file name may be.
bool has_overlong_component(const std::string& name)
{
    constexpr size_t longest_file_name = 255;
    // The two forms differ in length: 100 half-width katakana take 100 bytes as stored but 300 in
    // UTF-8, so passing under one conversion proves nothing about the other.
    for (bool utf8 : {false, true}) {
        NameKey path = host_key(name, utf8);
        size_t start = 0;
        for (size_t slash = path.find('/'); ; slash = path.find('/', start)) {
            // The last component has no slash after it and runs to the end of the path, so it is
            // measured before the loop stops.
            size_t end = slash == std::string::npos ? path.size() : slash;
            if (end - start > longest_file_name) {
                return true;
            }
            if (slash == std::string::npos) {
                break;
            }
            start = slash + 1;
        }
    }
    return false;
}

char separator_of(NameRule rule)
{
    return rule == NameRule::linux_host ? '/' : '\\';
}

// The clashes of created members' keys: two files, or a file where another
// member's path needs a directory.
std::optional<NameClash> clash_of_keys(const std::vector<MemberEntry>& members,
                                       const std::vector<NameKey>& keys, NameRule rule, const char* where)
{
    // Both maps keep the lowest index for a key, since emplace leaves an existing entry alone. A
    // clash therefore names the earliest member as first and the current one as second.
    std::map<NameKey, size_t> files;
    std::map<NameKey, size_t> directories; // each directory: the first member that needs it
    for (size_t index = 0; index < members.size(); ++index) {
        // A member that unseal does not create cannot get in the way of another, so its key enters
        // neither map.
        if (!members[index].name_is_safe()) {
            continue;
        }
        const NameKey& key = keys[index];
        auto [file, added] = files.emplace(key, index);
        if (!added) {
            return NameClash{file->second, index, std::string(" names the same file ") + where + " as "};
        }
        // Catches the order "A\B" then "A": the earlier member has already recorded "A" as a
        // directory.
        auto directory = directories.find(key);
        if (directory != directories.end()) {
            return NameClash{directory->second, index,
                             std::string(" is a file ") + where + " where a directory is needed by "};
        }
        // Catches the opposite order, "A" then "A\B". Each prefix that ends before a separator is
        // a directory this member needs: "A\B\C" gives "A" and "A\B", while the full key counts
        // only as a file.
        for (size_t at = key.find(separator_of(rule)); at != std::string::npos;
             at = key.find(separator_of(rule), at + 1)) {
            NameKey above = key.substr(0, at);
            auto in_the_way = files.find(above);
            if (in_the_way != files.end()) {
                return NameClash{in_the_way->second, index,
                                 std::string(" needs a directory ") + where + " where there is the file of "};
            }
            directories.emplace(above, index);
        }
    }
    return std::nullopt;
}

// Why the target's unseal, whose path check is path_check, creates no
// file of the name; empty when it creates one.
std::string name_problem(const std::string& name, NameRule rule, MemberPathCheck path_check)
{
    if (!path_check(name.c_str())) {
        return unsafe_name_reason;
    }
    if (rule == NameRule::linux_host && has_overlong_component(name)) {
        return "a part of its name is longer than the 255 bytes Linux takes (in UTF-8 or as stored), so "
               "unseal may not create it";
    }
    if (rule == NameRule::windows) {
        return windows_name_problem_of(name);
    }
    DosNameProblem problem = rule == NameRule::dos ? dos_name_problem(name.c_str()) : DosNameProblem::none;
    if (problem != DosNameProblem::none) {
        return std::string("not a DOS name (") + dos_name_problem_text(problem) +
               "), which DOS unseal does not create";
    }
    return {};
}

// Refuses a member whose name the earlier release's unseal, which made the
// file, takes otherwise than this release's: what running it writes then is
// not what this release can list. (1.0's Linux unseal passes "a/./x" and
// "a//x" but then fails to open them, after making "a": refused here too.)
void check_earlier_rule(const std::vector<MemberEntry>& members, NameRule rule, const StubRecord& earlier)
{
    for (size_t index = 0; index < members.size(); ++index) {
        bool created_then = name_problem(members[index].name, rule, earlier.member_path_check).empty();
        if (created_then == members[index].name_is_safe()) {
            continue;
        }
        throw ArchiveError(ArchiveFailure::ambiguous,
                           "ambiguous archive: release " + std::string(earlier.made_by) +
                               "'s unseal, which made this file, " +
                               (created_then ? "does not refuse " : "refuses ") + "the name of " +
                               label_of(index) + " as this release's name rule " +
                               (created_then ? "does" : "does not") +
                               ", so what running it writes would not be what is listed",
                           label_of(index), members[index].name);
    }
}

} // namespace

void set_name_problems(std::vector<MemberEntry>& members, NameRule rule)
{
    for (MemberEntry& member : members) {
        member.name_problem = name_problem(member.name, rule, member_path_is_safe);
    }
}

std::optional<NameClash> find_name_clash(const std::vector<MemberEntry>& members, NameRule rule)
{
    std::vector<NameKey> keys;
    if (rule == NameRule::dos) {
        for (const MemberEntry& member : members) {
            keys.push_back(dos_key(member.name));
        }
        return clash_of_keys(members, keys, rule, "on DOS");
    }
    if (rule == NameRule::windows) {
        for (const MemberEntry& member : members) {
            // A name without a key is refused, and so passed over.
            keys.push_back(windows_key(member.name).value_or(NameKey{}));
        }
        return clash_of_keys(members, keys, rule, "on Windows");
    }
    for (bool utf8 : {false, true}) {
        keys.clear();
        for (const MemberEntry& member : members) {
            keys.push_back(host_key(member.name, utf8));
        }
        if (std::optional<NameClash> clash = clash_of_keys(members, keys, rule, utf8 ? "in UTF-8" : "on Linux")) {
            return clash;
        }
    }
    return std::nullopt;
}

void check_member_names(std::vector<MemberEntry>& members, NameRule rule, const StubRecord* earlier)
{
    set_name_problems(members, rule);
    if (earlier != nullptr) {
        check_earlier_rule(members, rule, *earlier);
    }
    std::optional<NameClash> clash = find_name_clash(members, rule);
    if (!clash) {
        return;
    }
    ArchiveError error(ArchiveFailure::ambiguous,
                       "ambiguous archive: " + label_of(clash->second) + clash->what + label_of(clash->first) +
                           "; what running it writes would not be what is listed",
                       label_of(clash->second), members[clash->second].name);
    error.other_label = label_of(clash->first);
    error.other_name = members[clash->first].name;
    throw error;
}

void check_names_to_seal(const std::vector<std::string>& stored, const std::vector<std::string>& given,
                         NameRule rule)
{
    // Entries with nothing but a name are enough here, since the checks read the name and write
    // name_problem. given must run parallel to stored, because messages quote given at the same
    // index.
    std::vector<MemberEntry> members(stored.size());
    for (size_t index = 0; index < stored.size(); ++index) {
        members[index].name = stored[index];
    }
    set_name_problems(members, rule);
    for (size_t index = 0; index < members.size(); ++index) {
        if (!members[index].name_is_safe()) {
            throw SealError("name '" + given[index] + "' would not be extracted: " + members[index].name_problem);
        }
    }
    if (std::optional<NameClash> clash = find_name_clash(members, rule)) {
        throw SealError("'" + given[clash->second] + "'" + clash->what + "'" + given[clash->first] +
                        "', so running the self-extractor would not write both");
    }
}
