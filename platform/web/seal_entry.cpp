// The page's third task: a self-extractor made from chosen files as seal
// makes it, with the same archive code, checks and stubs: the same files,
// keyword, target and times give the same bytes.
#include <algorithm>
#include <emscripten.h>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/keyword_charset.h"
#include "archive/names.h"
#include "archive/seal_error.h"
#include "archive/sealing.h"
#include "archive/stub.h"
#include "extractor/dos_name.h"
#include "platform/web/page_limits.h"
#include "platform/web/stub_bytes.h"

namespace {

struct SealJob {
    std::vector<uint8_t> stub; // empty when the page was built without it
    SealPlan plan;             // the target, its names and limit
    uint64_t stored_size = 1;  // the image with every file stored: headers, data, end byte
    std::vector<uint8_t> result;
    std::string message;          // why the last step was refused
    bool over_page_limit = false; // the files together are more than the page seals
    bool name_refused = false;    // the last file was refused for its name
    std::string suggestion;
};
SealJob job;

// The kind at index of stub_kinds; the default one for an index past them.
const StubKind& kind_at(int index)
{
    return index >= 0 && static_cast<size_t>(index) < stub_kinds.size() ? stub_kinds[static_cast<size_t>(index)]
                                                                         : stub_kinds.front();
}

// The page packs to what the target's stub reads, but holds no more than
// page_largest_image.
size_t image_limit_for(const std::vector<uint8_t>& stub)
{
    return stub.empty() ? 0 : std::min(largest_image_for(stub), page_largest_image);
}

// As seal's check of its FILE arguments, in their order. Since packing
// stores what does not shrink, files whose stored image fits the page's
// limit always seal for Linux; more is refused before anything is read.
void add_member(const std::string& given, uint64_t size, double modified)
{
    check_member_size(*job.plan.target, given, size);
    job.name_refused = true;
    MemberInput& member = add_to_seal(job.plan, given, "UTF-8");
    job.name_refused = false;
    job.stored_size += member_header_size(member.name) + size;
    if (job.stored_size > page_largest_image) {
        job.over_page_limit = true;
        throw SealError("the files come to " + std::to_string(job.stored_size) +
                        " bytes stored with their headers, over the " + std::to_string(page_largest_image) +
                        " bytes (" + std::to_string(page_largest_image >> 20) +
                        " MiB) that this page seals (seal takes more)");
    }
    member.stamp = dos_stamp(static_cast<std::time_t>(modified));
    member.data.resize(static_cast<size_t>(size));
}

void seal_members(const std::string& keyword)
{
    if (job.stub.empty()) {
        throw SealError(std::string("this page was built without the ") + job.plan.target->system + " stub");
    }
    // The page's keyword is UTF-8; a DOS user types it in Shift_JIS, into
    // which seal converts it too.
    std::vector<uint8_t> image =
        seal_image(job.plan, target_keyword(keyword, KeywordCharset::utf8, job.plan.target->keyword_forms),
                   MethodChoice::automatic);
    job.plan.members.clear(); // their room serves the self-extractor
    job.result = patch_stub(job.stub, image);
}

int refused(const std::exception& error)
{
    job.message = error.what();
    return 1;
}

int out_of_memory()
{
    job.message = "this browser gave the page too little memory for these files";
    return 1;
}

} // namespace

// Starts a self-extractor for the target, by its index in stub_kinds, the
// order of the page's target list (test manual_pages.seal_targets).
extern "C" EMSCRIPTEN_KEEPALIVE void moji_seal_begin(int target)
{
    job = SealJob{};
    job.plan.target = &kind_at(target);
    job.stub = page_stub(*job.plan.target);
    job.plan.image_limit = image_limit_for(job.stub);
    job.plan.linux_image_limit = std::min<size_t>(largest_image, page_largest_image);
}

// Lets go of the files and the self-extractor, once the page has its copy.
extern "C" EMSCRIPTEN_KEEPALIVE void moji_seal_end()
{
    job = SealJob{};
}

// The largest image the page makes for the target (its index, as above),
// and the most that the chosen files may come to, stored with their headers.
extern "C" EMSCRIPTEN_KEEPALIVE double moji_seal_image_limit(int target)
{
    return static_cast<double>(image_limit_for(page_stub(kind_at(target))));
}

extern "C" EMSCRIPTEN_KEEPALIVE double moji_seal_input_limit()
{
    return static_cast<double>(page_largest_image);
}

// Adds a file (its UTF-8 name, size and modification time in seconds since
// 1970); 0, 1 when seal would refuse it or the page cannot hold it, 2 when
// the files added so far come to more than the page seals, or 3 when seal
// would refuse its name (moji_seal_message says why). Nothing is read until
// every file is added.
extern "C" EMSCRIPTEN_KEEPALIVE int moji_seal_add(const char* name, double size, double modified)
{
    try {
        job.plan.taken.push_back(archive_name(name, "UTF-8"));
    } catch (const SealError&) {
        // Such a name is refused below.
    }
    try {
        add_member(name, static_cast<uint64_t>(size), modified);
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    } catch (const std::exception& error) {
        refused(error);
        return job.over_page_limit ? 2 : job.name_refused ? 3 : 1;
    }
    return 0;
}

// Why the DOS target does not take name (UTF-8, '/' between folders) as a
// member's name, for the page to say in its own words: 0 when it does; 1-4
// as extractor/dos_name.h numbers DOS's reasons; 5 for a character with no
// Shift_JIS form; 6 for a '\' or a character that becomes one in Shift_JIS,
// which unseal reads as a separator; 7 for another of seal's refusals
// (moji_seal_message says it).
extern "C" EMSCRIPTEN_KEEPALIVE int moji_seal_dos_name_problem(const char* name)
{
    try {
        std::string sjis;
        if (!to_shift_jis(name, "UTF-8", sjis)) {
            return 5;
        }
        DosNameProblem problem = dos_name_problem(sjis.c_str());
        if (problem != DosNameProblem::none) {
            return static_cast<int>(problem);
        }
        if (separator_count(sjis) != 0) {
            return 6;
        }
        archive_name(name, "UTF-8");
    } catch (const std::exception& error) {
        refused(error);
        return 7;
    }
    return 0;
}

// 1 when DOS takes the names a and b (UTF-8) for one file: the same but for
// the case of letters; else 0.
extern "C" EMSCRIPTEN_KEEPALIVE int moji_seal_same_dos_file(const char* a, const char* b)
{
    try {
        std::string first;
        std::string second;
        return to_shift_jis(a, "UTF-8", first) && to_shift_jis(b, "UTF-8", second) &&
                       dos_names_match(first.c_str(), second.c_str())
                   ? 1
                   : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// A name like name that a DOS self-extractor holds, in UTF-8, unlike the
// files added and the names suggested before, as seal suggests it; alone:
// unlike none.
extern "C" EMSCRIPTEN_KEEPALIVE const char* moji_seal_dos_name_for(const char* name, int alone)
{
    std::vector<std::string> none;
    try {
        job.suggestion = shown_name(dos_name_for(name, "UTF-8", alone != 0 ? none : job.plan.taken), "UTF-8");
    } catch (const std::bad_alloc&) {
        job.suggestion.clear();
    }
    return job.suggestion.c_str();
}

// The room for the bytes of the file added index-th, which the page fills
// before moji_seal_finish.
extern "C" EMSCRIPTEN_KEEPALIVE uint8_t* moji_seal_member_data(int index)
{
    return index >= 0 && static_cast<size_t>(index) < job.plan.members.size()
               ? job.plan.members[static_cast<size_t>(index)].data.data()
               : nullptr;
}

// Seals the files added with keyword; 0, or 1 when refused.
extern "C" EMSCRIPTEN_KEEPALIVE int moji_seal_finish(const char* keyword)
{
    try {
        seal_members(keyword);
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    } catch (const std::exception& error) {
        return refused(error);
    }
    return 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* moji_seal_message()
{
    return job.message.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* moji_seal_result()
{
    return job.result.data();
}

extern "C" EMSCRIPTEN_KEEPALIVE size_t moji_seal_result_size()
{
    return job.result.size();
}
