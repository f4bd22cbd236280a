// The page's second task: a self-extractor (or a bare image) read as seal
// -l, -t and -x read it, with the archive code that seal uses. The page gets
// the listing, the test report and, only when every member checks, the
// members' names and bytes.
#include <emscripten.h>
#include <string>
#include <vector>

#include "archive/listing.h"
#include "archive/reader.h"

namespace {

// What the page is told, in the order it asks.
enum class OpenResult {
    opened = 0,
    not_archive = 1,
    wrong_keyword = 2,
    damaged = 3,
};

struct OpenedArchive {
    std::vector<MemberEntry> members;
    std::vector<std::string> shown_names; // UTF-8, '/' between directories
    std::string kind;
    bool bare_image; // the file has no payload area
    std::string listing;
    std::string report;
    std::string message; // what went wrong, when something did
};
OpenedArchive opened;

OpenResult result_of(ArchiveFailure failure)
{
    switch (failure) {
    case ArchiveFailure::not_archive:
        return OpenResult::not_archive;
    case ArchiveFailure::wrong_keyword:
        return OpenResult::wrong_keyword;
    case ArchiveFailure::damaged:
    case ArchiveFailure::beyond_limit:
        break;
    }
    return OpenResult::damaged;
}

OpenResult open_archive(const uint8_t* bytes, size_t count, const char* keyword)
{
    opened = OpenedArchive{};
    try {
        const LocatedImage located = locate_image({bytes, count});
        opened.kind = kind_name(located.kind);
        opened.bare_image = located.kind == ArchiveKind::image;
        opened.members = read_archive(located.enciphered, keyword, located.kind, ReadDepth::data);
    } catch (const ArchiveError& error) {
        opened.message = error.what();
        return result_of(error.failure);
    }
    const NameShower names("UTF-8");
    opened.listing = format_listing(opened.members, names);
    size_t failed = 0;
    opened.report = format_test_report(opened.members, names, failed);
    if (failed > 0) {
        opened.message =
            "damaged archive, nothing offered: " + std::to_string(failed) + " member(s) fail their check";
        opened.members.clear();
        return OpenResult::damaged;
    }
    for (const MemberEntry& member : opened.members) {
        opened.shown_names.push_back(names.show(member.name));
    }
    return OpenResult::opened;
}

bool is_member(int index)
{
    return index >= 0 && static_cast<size_t>(index) < opened.members.size();
}

} // namespace

// Reads the file's count bytes with keyword; 0 when every member checks,
// else 1 (no archive), 2 (wrong keyword) or 3 (damaged).
extern "C" EMSCRIPTEN_KEEPALIVE int moji_archive_open(const uint8_t* bytes, size_t count, const char* keyword)
{
    return static_cast<int>(open_archive(bytes, count, keyword));
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* moji_archive_message()
{
    return opened.message.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* moji_archive_kind()
{
    return opened.kind.c_str();
}

// Whether the file was read as a bare image (it holds no payload area).
extern "C" EMSCRIPTEN_KEEPALIVE int moji_archive_is_bare_image()
{
    return opened.bare_image ? 1 : 0;
}

// seal -l's listing and seal -t's report of the last archive read.
extern "C" EMSCRIPTEN_KEEPALIVE const char* moji_archive_listing()
{
    return opened.listing.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* moji_archive_report()
{
    return opened.report.c_str();
}

// The members on offer: none unless the archive read whole.
extern "C" EMSCRIPTEN_KEEPALIVE int moji_archive_member_count()
{
    return static_cast<int>(opened.members.size());
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* moji_archive_member_name(int index)
{
    return is_member(index) ? opened.shown_names[static_cast<size_t>(index)].c_str() : "";
}

extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* moji_archive_member_data(int index)
{
    return is_member(index) ? opened.members[static_cast<size_t>(index)].data.data() : nullptr;
}

extern "C" EMSCRIPTEN_KEEPALIVE size_t moji_archive_member_size(int index)
{
    return is_member(index) ? opened.members[static_cast<size_t>(index)].data.size() : 0;
}

// Whether unseal would create the member: a name that would leave the
// directory is listed, but not offered, as seal -x does not write it.
extern "C" EMSCRIPTEN_KEEPALIVE int moji_archive_member_name_is_safe(int index)
{
    return is_member(index) && opened.members[static_cast<size_t>(index)].name_is_safe ? 1 : 0;
}
