// Member headers read and checked through the payload cursor, the table of
// methods their data are held in, and the tests of a member's sizes against
// what is left of the image. Nothing here writes a message or a file.
#include "extractor/archive_walk.h"

#include "extractor/lh1_decoder.h"
#include "extractor/payload.h"

MOJI_STATE ArchiveWalk archive_walk;

// Stored data give a byte per byte. An "-lh1-" code yields at most 6 bytes
// per bit it takes: a literal takes at least 1 bit for its byte, a match at
// least 10 bits (a symbol code of 1 bit or more and an offset code of 9 or
// more) for at most 60 bytes.
const MemberMethod member_methods[] = {
    {"-lh0-", copy_stored, 1, true},
    {"-lh1-", decode_lh1, 48, false},
};

namespace {

uint16_t little_endian16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t little_endian24(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16;
}

#if defined(MOJI_DOS)
uint32_t size_field(const uint8_t* bytes)
{
    return little_endian24(bytes);
}

// UNSEAL.EXE's sizes have 24 bits: one and a method's step add up within 32.
using SizeSum = uint32_t;
#else
uint32_t size_field(const uint8_t* bytes)
{
    uint32_t top = archive_walk.size_bytes == four_size_bytes ? bytes[3] : 0;
    return little_endian24(bytes) | top << 24;
}

using SizeSum = uint64_t;
#endif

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
    header->packed_size = size_field(bytes + packed_size_offset);
    header->unpacked_size = size_field(bytes + unpacked_size_offset);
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
    if (payload_cursor.overrun) {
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
    if (payload_cursor.overrun) {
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

#if defined(MOJI_DOS)
void walk_begin()
#else
void walk_begin(SizeBytes size_bytes)
#endif
{
    // Zeroed in place: the decoder is too big for a DOS stack's temporary.
    __builtin_memset(&archive_walk, 0, sizeof archive_walk);
    __builtin_memset(&lh1_decoder, 0, sizeof lh1_decoder);
    payload_cursor.position = 0;
    payload_cursor.overrun = false;
#if !defined(MOJI_DOS)
    archive_walk.size_bytes = size_bytes;
#endif
}

const MemberMethod* member_method()
{
    const uint8_t* id = archive_walk.header.method_id;
    for (const MemberMethod& method : member_methods) {
        int same = 0;
        while (same < 5 && static_cast<uint8_t>(method.id[same]) == id[same]) {
            ++same;
        }
        if (same == 5) {
            return &method;
        }
    }
    return nullptr;
}

void copy_stored(uint32_t size, ByteSink* output)
{
    // Static rather than on the DOS program's small stack.
    static MOJI_STATE uint8_t run[512];
    for (uint32_t left = size; left > 0;) {
        uint16_t count = static_cast<uint16_t>(left < sizeof run ? left : sizeof run);
        read_payload_bytes(run, count);
        sink_write(output, run, count);
        left -= count;
    }
}

void decode_member(const MemberMethod* method, ByteSink* output)
{
    const MemberHeader* header = &archive_walk.header;
    method->decode(method_output_size(method, header->packed_size, header->unpacked_size), output);
}

bool member_data_can_fit(const MemberMethod* method)
{
    const MemberHeader* header = &archive_walk.header;
    uint32_t remaining = payload_length() - payload_cursor.position;
    // Divided rather than multiplied: the product with what is left of a
    // large image passes 32 bits.
    uint32_t most = method->most_bytes_per_input_byte;
    SizeSum size = method_output_size(method, header->packed_size, header->unpacked_size);
    return (size + most - 1) / most <= remaining;
}

bool member_is_consistent(uint32_t data_start)
{
    const MemberHeader* header = &archive_walk.header;
    uint32_t taken = payload_cursor.position - data_start;
    if (taken != header->packed_size) {
        return false;
    }
    const MemberMethod* method = member_method();
    return method == nullptr || !method->copied || header->packed_size == header->unpacked_size;
}
