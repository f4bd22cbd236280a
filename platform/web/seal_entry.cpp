// The page's third task: a self-extractor made from chosen files as seal
// makes it, with the same archive code, checks and stubs: the same files,
// keyword, target and times give the same bytes.
#include <emscripten.h>
#include <exception>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/seal_error.h"
#include "archive/sealing.h"
#include "archive/stub.h"
#include "platform/web/stub_bytes.h"

namespace {

struct SealJob {
    SealPlan plan; // for DOS: DOS names and the DOS stub
    std::vector<uint8_t> result;
    std::string message; // why the last step was refused
};
SealJob job;

// The largest image the page makes for Linux: what it reads.
constexpr size_t page_largest_image = size_t{64} << 20;

// As seal's check of its FILE arguments, in their order.
void add_member(const std::string& given, const uint8_t* data, size_t size, double modified)
{
    check_member_size(given, size);
    MemberInput& member = add_to_seal(job.plan, given, "UTF-8");
    member.data.assign(data, data + size);
    member.stamp = dos_stamp(static_cast<std::time_t>(modified));
}

void seal_members(const std::string& keyword)
{
    const std::vector<uint8_t> stub = whole_stub(job.plan.dos_names ? dos_stub : linux_stub);
    if (stub.empty()) {
        throw SealError(std::string("this page was built without the ") + (job.plan.dos_names ? "DOS" : "Linux") +
                        " stub");
    }
    job.result = patch_stub(stub, seal_image(job.plan, keyword, MethodChoice::automatic));
}

int refused(const std::exception& error)
{
    job.message = error.what();
    return 1;
}

} // namespace

// Starts a self-extractor for the target (1: DOS, 0: Linux).
extern "C" EMSCRIPTEN_KEEPALIVE void moji_seal_begin(int dos)
{
    job = SealJob{};
    job.plan.dos_names = dos != 0;
    job.plan.image_limit = dos != 0 ? dos_largest_image : page_largest_image;
}

// Adds a file (its UTF-8 name, bytes and modification time in seconds since
// 1970); 0, or 1 when seal would refuse it (moji_seal_message says why).
extern "C" EMSCRIPTEN_KEEPALIVE int moji_seal_add(const char* name, const uint8_t* data, size_t size,
                                                  double modified)
{
    try {
        add_member(name, data, size, modified);
    } catch (const std::exception& error) {
        return refused(error);
    }
    return 0;
}

// Seals the files added with keyword; 0, or 1 when refused.
extern "C" EMSCRIPTEN_KEEPALIVE int moji_seal_finish(const char* keyword)
{
    try {
        seal_members(keyword);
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
