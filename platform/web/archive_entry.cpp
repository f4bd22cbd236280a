// The page's second task: a self-extractor (or a bare image) read as seal
// -l, -t and -x read it, with the archive code that seal uses. The page gets
// the listing, the test report, each member's header fields and check and
// the bytes of those that check, as seal -x --salvage writes them.
#include <algorithm>
#include <emscripten.h>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/keyword_charset.h"
#include "archive/listing.h"
#include "archive/program_identity.h"
#include "archive/reader.h"
#include "platform/web/page_limits.h"
#include "platform/web/stub_bytes.h"

namespace {

// What the page is told, in the order it asks.
enum class OpenResult {
    opened = 0,
    not_archive = 1,
    wrong_keyword = 2,
    damaged = 3,
    not_made_by_seal = 4,
    too_large = 5, // an image over page_largest_image: not read
    no_memory = 6,
    cut_short = 7,          // damaged by losing its end: downloading it again mends it
    ambiguous = 8,          // two members would be written to one file
    appended = 9,           // seal's self-extractor with more bytes after it: not read
    two_keyword_forms = 10, // two forms of the keyword read two archives: not read
};

// A file larger than the page's largest image by more than this is not
// read into memory at all: no stub's program comes near it.
constexpr size_t program_room = size_t{1} << 20;

// What the file was read as, for the page's words: a stub kind's
// self-extractor by its index in stub_kinds, then another file with a
// payload area, then an image.
int kind_code_of(ArchiveKind kind)
{
    if (const StubKind* stub_kind = stub_kind_for(kind)) {
        return static_cast<int>(stub_kind - stub_kinds.data());
    }
    return static_cast<int>(stub_kinds.size()) + (kind == ArchiveKind::self_extractor ? 0 : 1);
}

struct OpenedArchive {
    std::vector<MemberEntry> members;     // listed, with their checks, when the headers read
    std::vector<std::string> shown_names; // as seal -l shows them in UTF-8, '/' between directories
    std::vector<std::string> zip_paths;   // for the page's .zip: one for each file that running writes
    bool offered = false;                 // the members read: the bytes of those that check are on offer
    bool stopped = false;                 // damage stopped the walk after the members listed
    int kind_code = kind_code_of(ArchiveKind::image);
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
    case ArchiveFailure::not_made_by_seal:
        return OpenResult::not_made_by_seal;
    case ArchiveFailure::cut_short:
        return OpenResult::cut_short;
    case ArchiveFailure::ambiguous:
        return OpenResult::ambiguous;
    case ArchiveFailure::appended:
        return OpenResult::appended;
    case ArchiveFailure::two_keyword_forms:
        return OpenResult::two_keyword_forms;
    case ArchiveFailure::damaged:
    case ArchiveFailure::beyond_limit:
        break;
    }
    return OpenResult::damaged;
}

// The file the page has chosen, until it is read; the program part of it
// that the page has the browser digest.
std::vector<uint8_t> chosen_file;
std::vector<uint8_t> part_to_digest;

// The stubs the page seals with, and the earlier releases' records.
const KnownStubs& known_stubs()
{
    static const KnownStubs known = [] {
        KnownStubs stubs;
        for (const StubKind& kind : stub_kinds) {
            std::vector<uint8_t> whole = page_stub(kind);
            if (!whole.empty()) {
                stubs.current.push_back(std::move(whole));
            }
        }
        stubs.earlier = earlier_stubs;
        return stubs;
    }();
    return known;
}

OpenResult open_archive(const char* keyword, const uint8_t* part_digest)
{
    opened = OpenedArchive{};
    std::vector<uint8_t> file;
    file.swap(chosen_file);
    std::optional<Sha256> digest;
    if (part_digest != nullptr) {
        digest.emplace();
        std::copy(part_digest, part_digest + digest->size(), digest->begin());
    }
    ArchiveKind located_kind = ArchiveKind::image;
    std::optional<ArchiveError> stop; // damage after the members read
    try {
        LocatedImage located = locate_sealed_image(file, known_stubs(), digest, false);
        opened.kind_code = kind_code_of(located.kind);
        located_kind = located.kind;
        opened.bare_image = located.kind == ArchiveKind::image;
        if (located.enciphered.size() > page_largest_image) {
            opened.message = "archive image is " + std::to_string(located.enciphered.size()) +
                             " bytes, over the " + std::to_string(page_largest_image) +
                             "-byte limit of this page";
            return OpenResult::too_large;
        }
        std::vector<uint8_t>().swap(file); // the image is a copy: its room serves the members
        // The keyword comes as UTF-8; the file says which of its forms to
        // read it with, as for seal.
        ReadLimits limits;
        limits.earlier_stub = located.earlier_stub; // its names as that release's unseal takes them
        limits.size_bytes = size_bytes_of(located);   // its sizes too
        limits.damage_stop = &stop;
        opened.members =
            read_archive_trying(std::move(located.enciphered),
                                keywords_to_try(keyword, KeywordCharset::utf8, keyword_forms_of(located)),
                                located.kind, ReadDepth::data, limits);
    } catch (const ArchiveError& error) {
        opened.message = describe_error(error, NameShower("UTF-8"));
        return result_of(error.failure);
    }
    const NameShower names("UTF-8");
    const NameRule rule = name_rule_of(located_kind);
    opened.listing = format_listing(opened.members, names);
    size_t failed = 0;
    opened.report = format_test_report(opened.members, names, failed);
    for (const MemberEntry& member : opened.members) {
        opened.shown_names.push_back(names.show(member.name));
        opened.zip_paths.push_back(zip_entry_path(member.name, rule));
    }
    // From a damaged archive, as from seal -x --salvage, the members that
    // check are offered and the others not: of one whose walk stopped, those
    // before the damage.
    opened.offered = true;
    if (stop) {
        opened.stopped = true;
        opened.message = describe_error(*stop, names);
        // The report's summary gives way to where the walk stopped.
        opened.report.erase(opened.report.rfind('\n', opened.report.size() - 2) + 1);
        opened.report += opened.message + "\n";
        return OpenResult::damaged;
    }
    if (failed > 0) {
        opened.message = "damaged archive: " + std::to_string(failed) + " member(s) fail their check";
        return OpenResult::damaged;
    }
    return OpenResult::opened;
}

bool is_member(int index)
{
    return index >= 0 && static_cast<size_t>(index) < opened.members.size();
}

const MemberEntry& member_at(int index)
{
    return opened.members[static_cast<size_t>(index)];
}

} // namespace

// The largest file the page reads into memory, and the largest image it
// reads from one.
extern "C" EMSCRIPTEN_KEEPALIVE double moji_archive_file_limit()
{
    return static_cast<double>(page_largest_image + program_room);
}

extern "C" EMSCRIPTEN_KEEPALIVE double moji_archive_image_limit()
{
    return static_cast<double>(page_largest_image);
}

// Room for the chosen file's count bytes, which the page fills before
// moji_archive_program_part and moji_archive_open; null when the page
// cannot hold them.
extern "C" EMSCRIPTEN_KEEPALIVE uint8_t* moji_archive_file(double count)
{
    opened = OpenedArchive{};
    std::vector<uint8_t>().swap(chosen_file);
    try {
        chosen_file.resize(static_cast<size_t>(count) + 1); // never null, even for an empty file
        chosen_file.pop_back();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return chosen_file.data();
}

// The bytes of the chosen file whose SHA-256 moji_archive_open wants (the
// page has the browser compute it), or none (size 0) for a file without one
// payload area.
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* moji_archive_program_part()
{
    std::optional<std::vector<uint8_t>> part = program_part_to_digest(chosen_file);
    part_to_digest = part ? std::move(*part) : std::vector<uint8_t>{};
    return part_to_digest.data();
}

extern "C" EMSCRIPTEN_KEEPALIVE size_t moji_archive_program_part_size()
{
    return part_to_digest.size();
}

// Reads the chosen file with keyword; part_digest is the SHA-256 of its
// program part (32 bytes), or null where none could be computed. 0 when
// every member checks, else 1 (no archive), 2 (wrong keyword), 3 (damaged:
// the members listed that check are on offer, see moji_archive_stopped), 4
// (a program that is not seal's: nothing is read), 5 (an image larger than
// the page reads), 6 (no memory for it), 7 (cut short),
// 8 (two members would be written to one file) or 9 (a self-extractor made
// by seal with more bytes after it: nothing is read).
extern "C" EMSCRIPTEN_KEEPALIVE int moji_archive_open(const char* keyword, const uint8_t* part_digest)
{
    try {
        return static_cast<int>(open_archive(keyword, part_digest));
    } catch (const std::bad_alloc&) {
        opened = OpenedArchive{};
        opened.message = "this browser gave the page too little memory for the archive";
        return static_cast<int>(OpenResult::no_memory);
    }
}

// Lets go of the archive last read, once the page has taken what it shows
// and offers.
extern "C" EMSCRIPTEN_KEEPALIVE void moji_archive_close()
{
    opened = OpenedArchive{};
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* moji_archive_message()
{
    return opened.message.c_str();
}

// Whether damage stopped the walk after the members listed (the message
// says where and why): those after it could not be read.
extern "C" EMSCRIPTEN_KEEPALIVE int moji_archive_stopped()
{
    return opened.stopped ? 1 : 0;
}

// kind_code_of's: 0: a Linux self-extractor, 1: a Windows one, 2: a DOS one, 3: another file
// with a payload area, 4: a bare image.
extern "C" EMSCRIPTEN_KEEPALIVE int moji_archive_kind_code()
{
    return opened.kind_code;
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

// The members listed: every one whose header read, checked or not.
extern "C" EMSCRIPTEN_KEEPALIVE int moji_archive_member_count()
{
    return static_cast<int>(opened.members.size());
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* moji_archive_member_name(int index)
{
    return is_member(index) ? opened.shown_names[static_cast<size_t>(index)].c_str() : "";
}

// The member's path in the page's .zip (zip_entry_path): one file for each
// file that running writes. The shown name is for the eye and for a
// download's name.
extern "C" EMSCRIPTEN_KEEPALIVE const char* moji_archive_member_zip_path(int index)
{
    return is_member(index) ? opened.zip_paths[static_cast<size_t>(index)].c_str() : "";
}

// A member's bytes: none unless it checks.
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* moji_archive_member_data(int index)
{
    return is_member(index) && opened.offered && member_at(index).problem.empty() ? member_at(index).data.data()
                                                                                   : nullptr;
}

extern "C" EMSCRIPTEN_KEEPALIVE size_t moji_archive_member_size(int index)
{
    return is_member(index) ? member_at(index).unpacked_size : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE size_t moji_archive_member_packed_size(int index)
{
    return is_member(index) ? member_at(index).packed_size : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* moji_archive_member_method(int index)
{
    return is_member(index) ? member_at(index).method : "";
}

// The MS-DOS date and time words of the member's header.
extern "C" EMSCRIPTEN_KEEPALIVE int moji_archive_member_date(int index)
{
    return is_member(index) ? member_at(index).stamp.date : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE int moji_archive_member_time(int index)
{
    return is_member(index) ? member_at(index).stamp.time : 0;
}

// Whether the member's data match its header's CRC.
extern "C" EMSCRIPTEN_KEEPALIVE int moji_archive_member_checks(int index)
{
    return is_member(index) && member_at(index).problem.empty() ? 1 : 0;
}

// Whether unseal would create the member: a name that would leave the
// directory is listed, but not offered, as seal -x does not write it.
extern "C" EMSCRIPTEN_KEEPALIVE int moji_archive_member_name_is_safe(int index)
{
    return is_member(index) && member_at(index).name_is_safe() ? 1 : 0;
}
