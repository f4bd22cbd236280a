// Making a self-extractor, the one way that seal and the page make it: the
// files' names checked for the target's unseal, the keyword checked for
// what unseal can read, the image built, enciphered and read back by
// unseal's own code, then sealed into the stub.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/self_check.h"
#include "archive/stub_kind.h"

// unseal reads a line of at most 79 bytes, newline included.
inline constexpr size_t keyword_limit = 78;

// Refuses an empty keyword, one over 78 bytes, and one holding a byte that
// unseal's line reading cannot deliver: line feed, carriage return, 0x1A
// (end of input) or NUL.
void check_keyword(std::string_view keyword);

// The files to seal, in order, for one target.
struct SealPlan {
    const StubKind* target = &stub_kinds.front(); // its name rule: DOS names only for a DOS stub
    size_t image_limit = payload_capacity; // the largest image the target reads
    size_t linux_image_limit = largest_image; // what the default target's holds, for a refusal
    std::vector<std::string> given; // the names as the user gave them, for messages
    std::vector<MemberInput> members;
    bool dos_names = false;           // a name the DOS target refuses goes in under dos_name_for's
    std::vector<std::string> taken;   // the stored names given and suggested, which a suggestion avoids
    std::vector<std::string> renamings; // with dos_names: "GIVEN sealed as NAME", a line each
    unsigned jobs = 1;                  // members packed, and checked, at once
};

// Adds a member for the file named given (in the character set codeset),
// for the caller to fill in its data and time. Refuses a name that cannot
// be stored (names.h), one that is not a DOS name where the plan needs
// them, a name given twice and one that DOS would make the same as an
// earlier one; with the plan's dos_names, any of these but a name given
// twice goes in under its dos_name_for name instead, and the renaming is
// noted.
MemberInput& add_to_seal(SealPlan& plan, const std::string& given, const char* codeset);

// A name for given (a file's name as given, in codeset, '/' between
// directories) that a DOS self-extractor can hold, as it is stored: in
// Shift_JIS, '\' between directories. Each part keeps as many whole
// characters as 8.3 bytes hold of those that DOS takes in names (a-z in
// capitals; a character with no Shift_JIS form left out), a device name
// gets '_' added, and the whole is unlike each of taken as DOS compares
// names, by "~1", "~2"... at the end of its last stem. The name joins taken.
std::string dos_name_for(const std::string& given, const char* codeset, std::vector<std::string>& taken);

// A stored name as its user reads it: in codeset, '/' between directories.
std::string shown_name(const std::string& stored, const char* codeset);

// add_to_seal for each of given, in order, before any file is read; refuses
// all the names that it refuses at once, a line each, where the plan needs
// DOS names each with one from dos_name_for, unlike every name given.
void add_all_to_seal(SealPlan& plan, const std::vector<std::string>& given, const char* codeset);

// Refuses the plan's names where the target's unseal would not write each
// member under its name: two that reach one file, or a file where another
// needs a directory.
void check_plan_names(const SealPlan& plan);

// Refuses, before any data are read, a file of size bytes that no member
// of target can hold.
void check_member_size(const StubKind& target, const std::string& given, uint64_t size);

// The enciphered image of the plan's files: the names checked together for
// the target's unseal (no two may reach one file), the keyword checked, the
// image built, at most image_limit bytes (compression stops once that is
// passed), and read back with the keyword by unseal's own code. progress
// is told how it goes.
struct SealProgress {
    Lh1Progress packing;     // bytes packed, of all members (build_image)
    MemberPacked packed;     // each member once it is in the image
    MemberProgress checking; // the reading back
};
std::vector<uint8_t> seal_image(const SealPlan& plan, std::string_view keyword, MethodChoice method,
                                const SealProgress& progress = {});
