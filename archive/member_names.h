// Which members the target's unseal creates, and whether two of them would
// reach one file. A listing says what running the archive writes only when
// no two members meet in one file: unseal would write the second over the
// first (or fail where one member's file is another's directory), where a
// reader keeps both.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "archive/program_identity.h"
#include "archive/reader.h"

// The rule is the target's, NameRule (stub_kind.h).

// Sets each member's name_problem by the rule: the one
// name check of every unseal (member_path_is_safe), and for DOS its names.
// For a file made by an earlier release's stub (earlier, else nullptr),
// refuses as an ambiguous archive a member that the earlier unseal creates
// and this release's would not, or the other way round. Then refuses, as
// ambiguous, two created members whose names reach one file on the target
// (for Linux under either of unseal's name conversions, since the
// receiver's locale chooses), or a member whose path needs a directory where
// another member is a file. Throws ArchiveError.
void check_member_names(std::vector<MemberEntry>& members, NameRule rule,
                        const StubRecord* earlier = nullptr);

// Two members that would meet: second, what of it, then first.
struct NameClash {
    size_t first;
    size_t second;
    std::string what; // " names the same file on DOS as "
};

// Sets each member's name_problem by the rule.
void set_name_problems(std::vector<MemberEntry>& members, NameRule rule);

// The first clash of two created members, if any.
std::optional<NameClash> find_name_clash(const std::vector<MemberEntry>& members, NameRule rule);

// For sealing: refuses, as SealError naming the files as given, a stored
// name that the target's unseal would not create and two that would clash.
void check_names_to_seal(const std::vector<std::string>& stored, const std::vector<std::string>& given,
                         NameRule rule);
