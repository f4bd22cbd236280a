#include "archive/self_check.h"

#include <algorithm>
#include <array>
#include <string>

#include "extractor/archive_walk.h"
#include "extractor/lh1_decoder.h"
#include "extractor/payload.h"
#include "archive/checking_in_order.h"
#include "archive/seal_error.h"

namespace {

[[noreturn]] void mismatch(const std::string& what)
{
    throw SealError("internal error: the sealed archive does not read back as its inputs (" + what + ")");
}

std::string member_label(size_t number)
{
    return "member " + std::to_string(number + 1);
}

// What a member's decoding leaves at the window's positions 4036..4095, and
// so what the next "-lh1-" member finds there.
using WindowTail = std::array<uint8_t, lh1_window_size - lh1_first_position>;

// A member as the walk over the headers found it: what the check of its
// data needs, on whichever thread it runs.
struct MemberData {
    const MemberMethod* method;
    uint32_t start; // where the data start in the image
    MemberHeader header;
    // Where the members before are the inputs, as their own checks make
    // sure, unseal's window holds this when the data start.
    WindowTail window_before;
};

// Member byte i goes to window position (4036 + i) mod 4096: each position
// of the tail keeps the member's last byte there, or what it held before.
void decode_into_tail(WindowTail& tail, std::span<const uint8_t> data)
{
    for (size_t at = 0; at < tail.size() && at < data.size(); ++at) {
        tail[at] = data[at + (data.size() - 1 - at) / lh1_window_size * lh1_window_size];
    }
}

// The fourth bytes of the two sizes, which seal writes and an unseal that
// reads three bytes drops.
constexpr int packed_size_top = 10;
constexpr int unpacked_size_top = 14;

// What differs in the header at the cursor from the member's, or nothing.
// The data's CRC is left to the check of the data.
std::string header_mismatch(const MemberInput& member, size_t number, SizeBytes size_bytes)
{
    std::string which = member_label(number);
    int16_t status = load_member_header();
    if (status == header_bad_sum) {
        return which + " header sum";
    }
    const MemberHeader& header = archive_walk.header;
    if (status != header_member || header.header_size != header_fixed_size + member.name.size()) {
        return which + " header size";
    }
    if (member_method() == nullptr) {
        return which + " method";
    }
    std::string name(archive_walk.member_path, header.name_length);
    bool dropped = size_bytes == three_size_bytes &&
                   (header.bytes[packed_size_top] != 0 || header.bytes[unpacked_size_top] != 0);
    if (dropped || header.unpacked_size != member.data.size() || header.file_time != member.stamp.time ||
        header.file_date != member.stamp.date || header.attribute != member_attribute ||
        header.header_level != 0 || name != member.name) {
        return which + " header fields";
    }
    return {};
}

// The walk over the headers, each member's data passed over by its packed
// size: the members whose headers read back, and the first mismatch met
// after their data, if any.
struct Walked {
    std::vector<MemberData> members;
    std::string mismatch;
};

Walked walk_headers(uint32_t image_size, const std::vector<MemberInput>& members, SizeBytes size_bytes)
{
    Walked walked;
    WindowTail window{}; // walk_begin's
    walk_begin(size_bytes);
    for (size_t number = 0; number < members.size(); ++number) {
        walked.mismatch = header_mismatch(members[number], number, size_bytes);
        if (!walked.mismatch.empty()) {
            return walked;
        }
        MemberData data{member_method(), payload_cursor.position, archive_walk.header, window};
        walked.members.push_back(data);
        if (data.header.packed_size > image_size - data.start) {
            walked.mismatch = member_label(number) + " packed size";
            return walked;
        }
        payload_cursor.position = data.start + data.header.packed_size;
        decipher_from_cursor(); // the data are deciphered by their own check
        if (!data.method->copied) {
            decode_into_tail(window, members[number].data);
        }
    }
    if (read_payload_byte() != 0) {
        walked.mismatch = "end byte";
    } else if (payload_cursor.overrun || payload_cursor.position != image_size) {
        walked.mismatch = "image length";
    }
    return walked;
}

// The decoded runs, compared with the member's data as they come.
struct Compared {
    std::span<const uint8_t> data;
    size_t done;
    bool differs;
    const CheckTold& told;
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
    compared->told(compared->done);
}

// Deciphers and decodes the member's data in the image with this thread's
// cursor, cipher and decoder, as unseal does after the members before; what
// differs from the member's, or nothing.
std::string data_mismatch(std::span<uint8_t> image, std::string_view keyword, const MemberData& data,
                          const MemberInput& member, size_t number, const CheckTold& told)
{
    // The data that are the member's have the header's CRC, if it is theirs.
    if (data.header.data_crc != data_crc(member.data)) {
        return member_label(number) + " header fields";
    }
    payload_use(image.data(), static_cast<uint32_t>(image.size()));
    begin_decipher(keyword.data(), static_cast<uint16_t>(keyword.size()));
    payload_cursor.position = data.start;
    payload_cursor.overrun = false;
    decipher_from_cursor();
    archive_walk.header = data.header;
    std::copy(data.window_before.begin(), data.window_before.end(), lh1_decoder.window + lh1_first_position);
    Compared compared{member.data, 0, false, told};
    ByteSink sink = {compare, &compared};
    decode_member(data.method, &sink);
    if (payload_cursor.position - data.start != data.header.packed_size) {
        return member_label(number) + " packed size";
    }
    if (compared.differs || compared.done != member.data.size()) {
        return member_label(number) + " data";
    }
    return {};
}

} // namespace

void check_sealed_image(std::span<uint8_t> enciphered, std::string_view keyword,
                        const std::vector<MemberInput>& members, SizeBytes size_bytes,
                        const MemberProgress& progress, unsigned jobs)
{
    if (enciphered.size() > largest_image || keyword.empty() || keyword.size() > UINT16_MAX) {
        mismatch("image size or keyword");
    }
    // The image is only read, block by block as unseal reads it: the walk
    // deciphers the headers, each member's check its own data.
    payload_use(enciphered.data(), static_cast<uint32_t>(enciphered.size()));
    begin_decipher(keyword.data(), static_cast<uint16_t>(keyword.size()));
    struct BackToTheArea {
        ~BackToTheArea() { payload_use_area(); }
    } back;

    Walked walked = walk_headers(static_cast<uint32_t>(enciphered.size()), members, size_bytes);
    // Each member's mismatch comes before what the walk met after it.
    CheckOne check = [&](size_t number, const CheckTold& told) {
        return data_mismatch(enciphered, keyword, walked.members[number], members[number], number, told);
    };
    std::string first = check_in_order(walked.members.size(), jobs, check, progress);
    if (!first.empty() || !walked.mismatch.empty()) {
        mismatch(first.empty() ? walked.mismatch : first);
    }
}
