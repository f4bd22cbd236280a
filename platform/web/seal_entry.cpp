// The page's third task: a self-extractor made from chosen files as seal
// makes it, with the same archive code, checks and stubs: the same files,
// keyword, target and times give the same bytes.
#include <emscripten.h>
#include <exception>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/cipher.h"
#include "archive/names.h"
#include "archive/seal_error.h"
#include "archive/self_check.h"
#include "archive/stub.h"
#include "extractor/dos_name.h"
#include "platform/web/stub_bytes.h"
#include "seal/keyword.h"

namespace {

struct SealJob {
    bool dos;                       // DOS names and the DOS stub
    std::vector<std::string> given; // the names as chosen, for messages
    std::vector<MemberInput> members;
    std::vector<uint8_t> result;
    std::string message; // why the last step was refused
};
SealJob job;

// As seal's check of its FILE arguments, in their order.
void add_member(const std::string& given, const uint8_t* data, size_t size, double modified)
{
    MemberInput member;
    member.name = archive_name(given, "UTF-8");
    if (job.dos) {
        check_dos_name(member.name, given);
    }
    for (size_t i = 0; i < job.members.size(); ++i) {
        if (job.members[i].name == member.name) {
            throw SealError("'" + given + "' is named twice; its second copy would overwrite the first");
        }
        if (job.dos && dos_names_match(job.members[i].name.c_str(), member.name.c_str())) {
            throw SealError("'" + job.given[i] + "' and '" + given +
                            "' differ only in the case of letters and would be one file on DOS");
        }
    }
    if (size > member_size_limit) {
        throw SealError(given + " is " + std::to_string(size) + " bytes, " +
                        std::to_string(size - member_size_limit) + " over the " +
                        std::to_string(member_size_limit) + "-byte limit");
    }
    member.data.assign(data, data + size);
    member.stamp = dos_stamp(static_cast<std::time_t>(modified));
    job.given.push_back(given);
    job.members.push_back(std::move(member));
}

void seal_members(const std::string& keyword)
{
    const std::vector<uint8_t> stub = whole_stub(job.dos ? dos_stub : linux_stub);
    if (stub.empty()) {
        throw SealError(std::string("this page was built without the ") + (job.dos ? "DOS" : "Linux") +
                        " stub");
    }
    check_keyword(keyword);
    std::vector<uint8_t> image = build_image(job.members, MethodChoice::automatic);
    encipher_image(image, keyword);
    check_sealed_image(image, keyword, job.members);
    job.result = patch_stub(stub, image);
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
    job.dos = dos != 0;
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
