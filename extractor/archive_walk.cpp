#include "extractor/archive_walk.h"

#include "common/console.h"
#include "extractor/crc16.h"
#include "extractor/lh1_decoder.h"
#include "extractor/member_path.h"
#include "extractor/payload.h"
#include "platform/process.h"

ArchiveWalk archive_walk;

namespace {

// The decoder's output. Once the decoder has run past the image its bytes
// are made up and the member is going to be dropped, so they are not written.
void put_member_byte(void* /*context*/, uint8_t byte)
{
    if (!payload_overrun) {
        write_member_byte(byte);
    }
}

// An "-lh1-" code yields at most 6 bytes per bit it takes: a literal takes at
// least 1 bit for its byte, a match at least 10 bits (a symbol code of 1 bit
// or more and an offset code of 9 or more) for at most 60 bytes.
constexpr uint32_t lh1_most_bytes_per_input_byte = 48;

// False when the member's data cannot be decoded from what is left of the
// image, however its codes run: decoding would only run past the image.
bool lh1_data_can_fit()
{
    uint32_t remaining = payload_length() - payload_position;
    return archive_walk.header.unpacked_size <= lh1_most_bytes_per_input_byte * remaining;
}

void write_illegal_decryption()
{
    console_write("Error: illegal decryption.\n");
}

// The member's name as it goes to the console: control bytes show as "_",
// so that a name cannot drive the terminal.
void write_member_name()
{
    for (const char* c = archive_walk.member_path; *c != '\0'; ++c) {
        uint8_t byte = static_cast<uint8_t>(*c);
        char shown[2] = {byte < 0x20 || byte == 0x7F ? '_' : *c, '\0'};
        console_write(shown);
    }
}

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

// Ends a member whose data were all written: they stay under its name only
// when they match the header's CRC and reached the file in full.
void finish_member()
{
    MemberFile* file = archive_walk.member_output;
    archive_walk.member_output = nullptr;
    if (archive_walk.output_crc != archive_walk.header.data_crc) {
        member_file_close(file, false);
        console_write(" CRC error.\n");
    } else if (member_file_close(file, true) != 0) {
        console_write(" write error.\n");
    } else {
        console_write(" decoded.\n");
    }
}

void discard_member()
{
    member_file_close(archive_walk.member_output, false);
    archive_walk.member_output = nullptr;
}

} // namespace

ByteSink member_sink = {put_member_byte, nullptr};

int16_t read_member_header()
{
    MemberHeader* header = &archive_walk.header;
    header->header_size = next_header_byte(0);
    if (payload_overrun) {
        write_illegal_decryption(); // the image ended without the archive's end byte
        return -1;
    }
    if (header->header_size == 0) {
        console_write("\n");
        console_write("Completed.\n");
        return -1;
    }
    header->header_sum = next_header_byte(1);
    uint8_t sum = 0;
    for (int i = 0; i < header->header_size; ++i) {
        sum = static_cast<uint8_t>(sum + next_header_byte(2 + i));
    }
    if (payload_overrun || sum != header->header_sum) {
        write_illegal_decryption();
        return -1;
    }
    // The name and the data CRC must lie within the header's own bytes.
    if (header->header_size < member_header_fixed_size ||
        member_header_fixed_size + header->bytes[name_length_offset] > header->header_size) {
        write_illegal_decryption();
        return -1;
    }
    take_header_apart();
    return 0;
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

void write_member_byte(uint8_t byte)
{
    member_file_put(archive_walk.member_output, byte);
    archive_walk.output_crc = crc16_update(archive_walk.output_crc, byte);
}

void skip_member()
{
    for (uint32_t i = 0; i < archive_walk.header.packed_size; ++i) {
        read_payload_byte();
    }
}

void copy_stored()
{
    for (uint32_t i = 0; i < archive_walk.header.packed_size; ++i) {
        write_member_byte(static_cast<uint8_t>(read_payload_byte()));
    }
}

int16_t extract_member()
{
    if (check_method() != 0) {
        write_illegal_decryption();
        return -1;
    }
    if (archive_walk.header.method_id[3] == '0') {
        if (!packed_data_within_payload()) {
            write_illegal_decryption();
            return -1;
        }
        copy_stored();
    } else {
        if (!lh1_data_can_fit()) {
            write_illegal_decryption();
            return -1;
        }
        decode_lh1(archive_walk.header.unpacked_size, &member_sink);
        if (payload_overrun) {
            write_illegal_decryption();
            return -1;
        }
    }
    return 0;
}

int16_t extract_all()
{
    payload_position = 0;
    payload_overrun = false;
    for (;;) {
        if (read_member_header() != 0) {
            return -1;
        }
        archive_walk.member_output = member_path_is_safe(archive_walk.member_path)
                                         ? member_file_create(archive_walk.member_path)
                                         : nullptr;
        if (archive_walk.member_output == nullptr) {
            console_write("Error: File cannot create. (");
            write_member_name();
            console_write(")\n");
            if (!packed_data_within_payload()) {
                write_illegal_decryption();
                return -1;
            }
            skip_member();
            continue;
        }
        console_write("\"");
        write_member_name();
        console_write("\"");
        console_write("\t...");
        platform_console_flush();
        archive_walk.output_crc = crc16_initial;
        if (extract_member() != 0) {
            discard_member();
            return -1;
        }
        finish_member();
    }
}
