// Member headers read and checked through the payload cursor, and the tests
// of a member's sizes against what is left of the image. Nothing here writes
// a message or a file.
#include "extractor/archive_walk.h"

#include "extractor/payload.h"

ArchiveWalk archive_walk;

namespace {

// An "-lh1-" code yields at most 6 bytes per bit it takes: a literal takes at
// least 1 bit for its byte, a match at least 10 bits (a symbol code of 1 bit
// or more and an offset code of 9 or more) for at most 60 bytes.
constexpr uint32_t lh1_most_bytes_per_input_byte = 48;

uint16_t little_endian16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t little_endian24(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16;
}

// Where the fields lie, counted from the header's first byte; numbers are
// little-endian.
constexpr int method_offset = 2;
constexpr int packed_size_offset = 7;
constexpr int unpacked_size_offset = 11;
constexpr int file_time_offset = 15;
constexpr int file_date_offset = 17;
constexpr int attribute_offset = 19;
constexpr int level_offset = 20;
constexpr int name_length_offset = 21;
constexpr int name_offset = 22;

uint8_t next_header_byte(int index)
{
    uint8_t byte = static_cast<uint8_t>(read_payload_byte());
    archive_walk.header.bytes[index] = byte;
    return byte;
}

// Takes the fields out of the header bytes once the checksum has passed and
// the name and data CRC are known to lie within the header.
void take_header_apart()
{
    MemberHeader* header = &archive_walk.header;
    const uint8_t* bytes = header->bytes;
    for (int i = 0; i < 5; ++i) {
        header->method_id[i] = bytes[method_offset + i];
    }
    header->packed_size = little_endian24(bytes + packed_size_offset);
    header->unpacked_size = little_endian24(bytes + unpacked_size_offset);
    header->file_time = little_endian16(bytes + file_time_offset);
    header->file_date = little_endian16(bytes + file_date_offset);
    header->attribute = bytes[attribute_offset];
    header->header_level = bytes[level_offset];
    header->name_length = bytes[name_length_offset];
    header->data_crc = little_endian16(bytes + name_offset + header->name_length);

    int length = 0;
    for (; length < header->name_length; ++length) {
        archive_walk.member_path[length] = static_cast<char>(bytes[name_offset + length]);
    }
    archive_walk.member_path[length] = '\0';
}

} // namespace

int16_t load_member_header()
{
    MemberHeader* header = &archive_walk.header;
    header->header_size = next_header_byte(0);
    if (payload_overrun) {
        return header_past_image;
    }
    if (header->header_size == 0) {
        return header_archive_end;
    }
    header->header_sum = next_header_byte(1);
    uint8_t sum = 0;
    for (int i = 0; i < header->header_size; ++i) {
        sum = static_cast<uint8_t>(sum + next_header_byte(2 + i));
    }
    if (payload_overrun) {
        return header_past_image;
    }
    if (sum != header->header_sum) {
        return header_bad_sum;
    }
    // The name and the data CRC must lie within the header's own bytes.
    if (header->header_size < member_header_fixed_size ||
        member_header_fixed_size + header->bytes[name_length_offset] > header->header_size) {
        return header_name_outside;
    }
    take_header_apart();
    return header_member;
}

int16_t check_method()
{
    const uint8_t* method = archive_walk.header.method_id;
    if (method[0] != '-' || method[1] != 'l' || method[2] != 'h' || (method[3] != '0' && method[3] != '1') ||
        method[4] != '-') {
        return -1;
    }
    return 0;
}

bool packed_data_within_payload()
{
    return archive_walk.header.packed_size <= payload_length() - payload_position;
}

bool lh1_data_can_fit()
{
    uint32_t remaining = payload_length() - payload_position;
    return archive_walk.header.unpacked_size <= lh1_most_bytes_per_input_byte * remaining;
}

void skip_member()
{
    for (uint32_t i = 0; i < archive_walk.header.packed_size; ++i) {
        read_payload_byte();
    }
}

bool member_is_consistent(uint32_t data_start)
{
    const MemberHeader* header = &archive_walk.header;
    uint32_t taken = payload_position - data_start;
    if (taken != header->packed_size) {
        return false;
    }
    bool stored = check_method() == 0 && header->method_id[3] == '0';
    return !stored || header->packed_size == header->unpacked_size;
}
