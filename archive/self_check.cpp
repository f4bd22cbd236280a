#include "archive/self_check.h"

#include <algorithm>
#include <string>

#include "extractor/archive_walk.h"
#include "extractor/payload.h"
#include "archive/cipher.h"
#include "archive/seal_error.h"

namespace {

[[noreturn]] void mismatch(const std::string& what)
{
    throw SealError("internal error: the sealed archive does not read back as its inputs (" + what + ")");
}

// The decoded runs, compared with the member's data as they come.
struct Compared {
    std::span<const uint8_t> data;
    size_t done;
    bool differs;
    size_t member;
    const MemberProgress& progress;
};

void compare(void* context, const uint8_t* bytes, uint16_t count)
{
    auto* compared = static_cast<Compared*>(context);
    if (compared->differs || count > compared->data.size() - compared->done ||
        !std::equal(bytes, bytes + count, compared->data.begin() + static_cast<std::ptrdiff_t>(compared->done))) {
        compared->differs = true;
        return;
    }
    compared->done += count;
    if (compared->progress) {
        compared->progress(compared->member, compared->done);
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
    // The header's CRC is the data's (above), so data that are the
    // member's have it too.
    Compared compared{member.data, 0, false, number, progress};
    ByteSink sink = {compare, &compared};
    decode_member(method, &sink);
    if (static_cast<uint32_t>(payload_cursor.position - data_start) != header.packed_size) {
        mismatch(which + " packed size");
    }
    if (compared.differs || compared.done != member.data.size()) {
        mismatch(which + " data");
    }
}

} // namespace

void check_sealed_image(std::span<uint8_t> enciphered, std::string_view keyword,
                        const std::vector<MemberInput>& members, SizeBytes size_bytes,
                        const MemberProgress& progress)
{
    if (enciphered.size() > largest_image || keyword.empty()) {
        mismatch("image size or keyword");
    }
    payload_use(enciphered.data(), static_cast<uint32_t>(enciphered.size()));
    decipher_payload(keyword.data(), static_cast<uint16_t>(keyword.size()));
    // Enciphered again by seal's own cipher, whatever the check finds: the
    // image read back whole is the one that was enciphered.
    struct BackToTheArea {
        std::span<uint8_t> image;
        std::string_view keyword;
        ~BackToTheArea()
        {
            payload_use_area();
            encipher_image(image, keyword);
        }
    } back{enciphered, keyword};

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
