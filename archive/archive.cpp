#include "archive/archive.h"

#include <algorithm>
#include <string_view>

#include "extractor/crc16.h"
#include "extractor/payload.h"
#include "archive/packing_in_order.h"
#include "archive/seal_error.h"

namespace {

// Little-endian fields written into a header buffer from its first byte on.
struct HeaderWriter {
    // Size byte and sum byte, then at most 255 counted bytes: a 233-byte name needs 22 + 233 + 2 =
    // 257, which fills it exactly. put checks no bound, so check_member has to run before the name
    // is written.
    uint8_t bytes[2 + 255];
    size_t size;

    void put(uint8_t byte) { bytes[size++] = byte; }
    void put_le(uint32_t value, int count)
    {
        for (int index = 0; index < count; ++index) {
            put(static_cast<uint8_t>(value >> (8 * index)));
        }
    }
    void put_text(std::string_view text)
    {
        for (char letter : text) {
            put(static_cast<uint8_t>(letter));
        }
    }
};

void check_member(const MemberInput& member)
{
    if (member.name.size() > member_name_limit) {
        throw SealError("name '" + member.name + "' is " + std::to_string(member.name.size()) + " bytes, " +
                        std::to_string(member.name.size() - member_name_limit) + " over the " +
                        std::to_string(member_name_limit) + "-byte limit");
    }
    constexpr uint32_t limit = largest_member(four_size_bytes);
    if (member.data.size() > limit) {
        throw SealError("'" + member.name + "' is " + std::to_string(member.data.size()) + " bytes, " +
                        std::to_string(member.data.size() - limit) + " over the " + std::to_string(limit) +
                        "-byte limit");
    }
}

} // namespace

DosStamp dos_stamp(std::time_t moment)
{
    std::tm local{};
    // tm_year counts from 1900, so 80 is 1980, year 0 of the date field. A moment that cannot be
    // converted gets the same earliest stamp.
    if (localtime_r(&moment, &local) == nullptr || local.tm_year < 80) {
        return {0, static_cast<uint16_t>(1 << 5 | 1)};
    }
    if (local.tm_year > 207) {
        return {static_cast<uint16_t>(23 << 11 | 59 << 5 | 29),
                static_cast<uint16_t>(127 << 9 | 12 << 5 | 31)};
    }
    // A leap second (tm_sec 60) stays within the two-second field's range.
    int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;
    // 2024-03-05 14:30:10 gives time 14 << 11 | 30 << 5 | 5 = 29637 and date 44 << 9 | 3 << 5 | 5
    // = 22629.
    return {static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | seconds / 2),
            static_cast<uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday)};
}

uint16_t data_crc(std::span<const uint8_t> data)
{
    // In runs of at most 32 KiB, which unseal's run routine takes.
    constexpr size_t run = 0x8000;
    uint16_t crc = crc16_initial;
    for (size_t at = 0; at < data.size(); at += run) {
        // 70000 bytes go in runs of 32768, 32768 and 4464, so the cast to 16 bits loses nothing.
        // Empty data gives crc16_initial.
        size_t count = std::min(run, data.size() - at);
        crc = crc16_update_bytes(crc, data.data() + at, static_cast<uint16_t>(count));
    }
    return crc;
}

PackedMember pack_member(std::span<const uint8_t> data, MethodChoice method, size_t limit,
                         const Lh1Progress& progress)
{
    bool stored_fits = data.size() <= limit;
    if (method == MethodChoice::stored) {
        return stored_fits ? PackedMember{true, {data.begin(), data.end()}} : PackedMember{true, {}, false};
    }
    Lh1Options options;
    options.limit = limit;
    // Automatic stores what does not shrink, so compressing it need go on
    // only as long as it does.
    if (method == MethodChoice::automatic) {
        options.limit = std::min(limit, data.size());
    }
    options.progress = progress;
    Lh1Packed packed = encode_lh1_limited(data, options);
    if (packed.complete) {
        return {false, std::move(packed.bytes)};
    }
    // Only automatic falls back to storing; with lh1 a misfit is reported even if the raw data
    // would fit.
    if (method == MethodChoice::automatic && stored_fits) {
        return {true, {data.begin(), data.end()}};
    }
    return {false, {}, false};
}

std::vector<uint8_t> member_header(const MemberInput& member, const PackedMember& packed)
{
    check_member(member);
    HeaderWriter header{};
    // For the name A.TXT this is 22 + 5 = 27 while the whole header takes 29 bytes, as the size
    // and sum bytes are not counted.
    header.put(static_cast<uint8_t>(header_fixed_size + member.name.size()));
    header.put(0); // the sum, filled in below
    header.put_text(packed.stored ? "-lh0-" : "-lh1-");
    header.put_le(static_cast<uint32_t>(packed.packed.size()), 4);
    header.put_le(static_cast<uint32_t>(member.data.size()), 4);
    header.put_le(member.stamp.time, 2);
    header.put_le(member.stamp.date, 2);
    header.put(member_attribute);
    header.put(0); // level 0
    header.put(static_cast<uint8_t>(member.name.size()));
    header.put_text(member.name);
    // Taken over the unpacked data, whichever method was used.
    header.put_le(data_crc(member.data), 2);

    uint8_t sum = 0;
    // Starts at 2 because the size byte and the sum itself are left out; the total wraps modulo
    // 256.
    for (size_t index = 2; index < header.size; ++index) {
        sum = static_cast<uint8_t>(sum + header.bytes[index]);
    }
    header.bytes[1] = sum;
    return {header.bytes, header.bytes + header.size};
}

std::vector<uint8_t> build_image(const std::vector<MemberInput>& members, MethodChoice method, size_t limit,
                                 const Lh1Progress& progress, const MemberPacked& packed_member, unsigned jobs)
{
    // The headers and the end byte are known before anything is packed.
    size_t known = 1;
    size_t stored_size = 1;
    for (const MemberInput& member : members) {
        check_member(member);
        known += member_header_size(member.name);
        stored_size += member_header_size(member.name) + member.data.size();
    }
    auto too_large = [limit](size_t size) {
        return SealError("archive image is " + std::to_string(size) + " bytes, " +
                         std::to_string(size - limit) + " over the " + std::to_string(limit) + "-byte limit");
    };
    if (method == MethodChoice::stored && stored_size > limit) {
        throw too_large(stored_size);
    }

    // The image is never larger than with every member stored, nor (once
    // complete) than the limit: room for that, taken once.
    std::vector<uint8_t> image;
    image.reserve(std::min(stored_size, limit));
    // Each member is packed within what the headers leave, as though it
    // were the only one, so that members pack at once; what those before it
    // took is counted as it joins the image. A member within the rest packs
    // to the same bytes whatever the limit, and one that passes it does so
    // either way.
    size_t room = known > limit ? 0 : limit - known;
    // Each written by the member's own thread, whose CRC takes a while.
    std::vector<std::vector<uint8_t>> headers(members.size());
    auto pack = [&members, &headers, method, room](size_t index, const Lh1Progress& tell) {
        const MemberInput& member = members[index];
        size_t told = 0;
        Lh1Progress counted = [&told, &tell](size_t bytes) {
            told += bytes;
            if (tell) {
                tell(bytes);
            }
        };
        PackedMember packed = pack_member(member.data, method, room, counted);
        // All of a member is told of, however little of it was compressed.
        if (packed.fits && tell && member.data.size() > told) {
            tell(member.data.size() - told);
        }
        if (packed.fits) {
            headers[index] = member_header(member, packed);
        }
        return packed;
    };
    auto take = [&](size_t index, PackedMember& packed) {
        const MemberInput& member = members[index];
        if (!packed.fits || packed.packed.size() > limit - std::min(known, limit)) {
            // Packing stopped there, so the image's size is not known.
            throw SealError("archive image is more than " + std::to_string(limit) + " bytes, over the " +
                            std::to_string(limit) + "-byte limit (passed while packing '" + member.name +
                            "')");
        }
        known += packed.packed.size();
        image.insert(image.end(), headers[index].begin(), headers[index].end());
        headers[index] = {};
        image.insert(image.end(), packed.packed.begin(), packed.packed.end());
        if (packed_member) {
            packed_member(index, packed);
        }
        packed.packed = {};
    };
    pack_in_order(members.size(), jobs, pack, take, progress);
    image.push_back(0);
    if (image.size() > limit) {
        throw too_large(image.size());
    }
    return image;
}
