// The archive image: each member's level-0 header followed by its packed
// data, then a single zero byte.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "extractor/archive_walk.h"
#include "extractor/payload.h"
#include "archive/lh1_encoder.h"

// The header's size byte counts 22 + n bytes after the first two, so a name
// can be at most 255 - 22 bytes long.
inline constexpr size_t member_name_limit = 233;
// The largest member an unseal reads, by the bytes of each size it reads
// (archive_walk.h). Sizes are written in four bytes; the original design's
// unseals read three, so every unseal reads a member of member_size_limit.
inline constexpr uint32_t largest_member(SizeBytes size_bytes)
{
    return size_bytes == four_size_bytes ? UINT32_MAX : (1U << 24) - 1;
}
inline constexpr uint32_t member_size_limit = largest_member(three_size_bytes);
inline constexpr size_t header_fixed_size = 22; // bytes 0..21, before the name
inline constexpr uint8_t member_attribute = 0x20;

// The bytes of the header of a member named name (as stored), through its
// data CRC.
inline size_t member_header_size(const std::string& name)
{
    return header_fixed_size + name.size() + 2;
}

enum class MethodChoice {
    automatic, // "-lh1-" unless storing is smaller
    stored,    // "-lh0-"
    lh1,       // "-lh1-"
};

struct DosStamp {
    uint16_t time;
    uint16_t date;
};

// The MS-DOS time and date of a moment, in local time, two-second steps.
// Moments before 1980 give 1980-01-01 00:00:00, after 2107 the last moment
// of 2107.
// The way back, which unseal shares, is dos_time_moment
// (platform/shared/dos_time.h).
DosStamp dos_stamp(std::time_t moment);

struct MemberInput {
    std::string name; // as stored: Shift_JIS, '\' between directories
    std::vector<uint8_t> data;
    DosStamp stamp;
};

struct PackedMember {
    bool stored; // "-lh0-", else "-lh1-"
    std::vector<uint8_t> packed;
    // False when the packed data would be larger than the limit they were
    // packed for: packing stopped as soon as that was clear, and packed is
    // empty.
    bool fits = true;
};

uint16_t data_crc(std::span<const uint8_t> data);

// The member's data stored or compressed as method chooses, in at most
// limit bytes. progress is told of the bytes compressed as it goes on.
PackedMember pack_member(std::span<const uint8_t> data, MethodChoice method, size_t limit = payload_capacity,
                         const Lh1Progress& progress = {});

// The member's level-0 header, nothing after the data CRC.
std::vector<uint8_t> member_header(const MemberInput& member, const PackedMember& packed);

// Told of each member, by its index, once it is in the image, in the
// members' order.
using MemberPacked = std::function<void(size_t member, const PackedMember& packed)>;

// The plain image of all members in order, at most limit bytes: by default
// what the payload area holds. Refuses names and sizes the header cannot
// hold (a target's smaller limit is sealing's to check) and a larger image;
// compression stops as soon as the image is certain to pass the limit.
// Members are packed on up to jobs threads at once, to the same image as on
// one. progress is told of the bytes packed (every byte of each member
// once, those of the members packed at once as they come), packed of each
// member as it is done; both on the calling thread.
std::vector<uint8_t> build_image(const std::vector<MemberInput>& members, MethodChoice method,
                                 size_t limit = payload_capacity, const Lh1Progress& progress = {},
                                 const MemberPacked& packed = {}, unsigned jobs = 1);
