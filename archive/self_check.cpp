#include "archive/self_check.h"

#include <algorithm>
#include <string>

#include "extractor/archive_walk.h"
#include "extractor/payload.h"
#include "archive/seal_error.h"

namespace {

[[noreturn]] void mismatch(const std::string& what)
{
    throw SealError("internal error: the sealed archive does not read back as its inputs (" + what + ")");
}

struct Collected {
    std::vector<uint8_t> data;
    size_t member;
    const MemberProgress& progress;
};

void collect(void* context, const uint8_t* bytes, uint16_t count)
{
    auto* collected = static_cast<Collected*>(context);
    collected->data.insert(collected->data.end(), bytes, bytes + count);
    if (collected->progress) {
        collected->progress(collected->member, collected->data.size());
    }
}

// The fourth bytes of the two sizes, which seal writes and an unseal that
// reads three bytes drops.
constexpr int packed_size_top = 10;
constexpr int unpacked_size_top = 14;

void check_member(const MemberInput& member, size_t number, SizeBytes size_bytes, const MemberProgress& progress)
{
    std::string which = "member " + std::to_string(number + 1);
    int16_t status = load_member_header();
    if (status == header_bad_sum) {
        mismatch(which + " header sum");
    }
    const MemberHeader& header = archive_walk.header;
    if (status != header_member || header.header_size != header_fixed_size + member.name.size()) {
        mismatch(which + " header size");
    }
    const MemberMethod* method = member_method();
    if (method == nullptr) {
        mismatch(which + " method");
    }
    std::string name(archive_walk.member_path, header.name_length);
    bool dropped = size_bytes == three_size_bytes &&
                   (header.bytes[packed_size_top] != 0 || header.bytes[unpacked_size_top] != 0);
    if (dropped || header.unpacked_size != member.data.size() || header.file_time != member.stamp.time ||
        header.file_date != member.stamp.date || header.attribute != member_attribute ||
        header.header_level != 0 || name != member.name || header.data_crc != data_crc(member.data)) {
        mismatch(which + " header fields");
    }

    uint32_t data_start = payload_cursor.position;
    Collected collected{{}, number, progress};
    ByteSink sink = {collect, &collected};
    decode_member(method, &sink);
    const std::vector<uint8_t>& data = collected.data;
    if (static_cast<uint32_t>(payload_cursor.position - data_start) != header.packed_size) {
        mismatch(which + " packed size");
    }
    if (data != member.data || data_crc(data) != header.data_crc) {
        mismatch(which + " data");
    }
}

} // namespace

void check_sealed_image(std::span<const uint8_t> enciphered, std::string_view keyword,
                        const std::vector<MemberInput>& members, SizeBytes size_bytes,
                        const MemberProgress& progress)
{
    if (enciphered.size() > largest_image || keyword.empty()) {
        mismatch("image size or keyword");
    }
    std::vector<uint8_t> image(enciphered.begin(), enciphered.end());
    payload_use(image.data(), static_cast<uint32_t>(image.size()));
    decipher_payload(keyword.data(), static_cast<uint16_t>(keyword.size()));
    struct BackToTheArea {
        ~BackToTheArea() { payload_use_area(); }
    } back;

    walk_begin(size_bytes);
    for (size_t number = 0; number < members.size(); ++number) {
        check_member(members[number], number, size_bytes, progress);
    }
    if (read_payload_byte() != 0) {
        mismatch("end byte");
    }
    if (payload_cursor.overrun || payload_cursor.position != enciphered.size()) {
        mismatch("image length");
    }
}
