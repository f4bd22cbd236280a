// The walk over the deciphered archive image: member headers one after
// another, each member's data written to the file its header names, until
// the zero byte that ends the archive or the first header that fails.
// archive_walk.cpp holds the walk and its messages; member_header.cpp the
// silent reading of headers, which seal shares.
#pragma once

#include <cstdint>

#include "extractor/byte_sink.h"
#include "platform/extractor_platform.h"

// Bytes of a header: the two leading bytes and up to 255 counted by
// header_size.
inline constexpr int member_header_capacity = 257;
// The fixed part of a header after its first two bytes, for an empty name:
// method, sizes, time, date, attribute, level, name length and data CRC.
inline constexpr int member_header_fixed_size = 22;

// An LZH level-0 member header, as read and as taken apart. Sizes are 24-bit:
// the fourth byte of each is dropped.
struct MemberHeader {
    uint8_t bytes[member_header_capacity];
    uint8_t header_size;
    uint8_t header_sum;
    uint8_t method_id[5];
    uint32_t packed_size;
    uint32_t unpacked_size;
    uint16_t file_time;
    uint16_t file_date;
    uint8_t attribute;
    uint8_t header_level;
    uint8_t name_length;
    uint16_t data_crc;
};

struct ArchiveWalk {
    MemberHeader header;
    // The current member's name, NUL-terminated (it ends at its first NUL).
    char member_path[256];
    // The current member's file while it is open, otherwise nullptr.
    MemberFile* member_output;
    // CRC-16 of the bytes written to member_output so far.
    uint16_t output_crc;
};

// The walk's one state record, zero at start.
extern ArchiveWalk archive_walk;

// Where decode_lh1 puts a member's bytes: write_member_bytes.
extern ByteSink member_sink;

// Walks the archive from the image's first byte. Always -1, at the end of
// the walk: after "Completed." or after the error that stopped it.
int16_t extract_all();

// Reads and checks the next header into archive_walk. 0: a member's header
// and name are there. -1: the archive's end or a bad header, its message
// written.
int16_t read_member_header();

// What load_member_header found at the cursor.
enum HeaderStatus : int16_t {
    header_member = 0,   // a member's header and name are in archive_walk
    header_archive_end,  // the zero byte that ends the archive
    header_past_image,   // the image ended before the header did
    header_bad_sum,      // the header's bytes do not add up to its sum
    header_name_outside, // the name or the data CRC lies beyond the header's end
};

// The reading and checking of read_member_header, silent: it writes no
// message, so that other readers of an image (seal) can share it.
int16_t load_member_header();

// 0 when method_id is "-lh0-" or "-lh1-", -1 otherwise.
int16_t check_method();

// Writes the member's data to member_output. 0 when they were written; -1
// when the method was refused or the data run past the image, its message
// written.
int16_t extract_member();

// Moves the cursor over the member's packed data without writing them.
void skip_member();

// Moves the cursor past the data of a member whose file could not be made.
// An "-lh1-" member's codes are followed to their end, as for extracting it,
// so that the walk meets the same next header either way. 0 when the data
// lie within the image and the member is consistent, -1 otherwise.
int16_t pass_over_member();

// Copies a stored member's packed data to member_output.
void copy_stored();

// Puts count bytes on member_output and counts them in output_crc.
void write_member_bytes(const uint8_t* bytes, uint16_t count);

// True when the member's packed_size bytes lie within what is left of the
// image after the cursor.
bool packed_data_within_payload();

// False when the "-lh1-" member's unpacked_size cannot be decoded from what
// is left of the image, however its codes run: decoding would only run past
// the image.
bool lh1_data_can_fit();

// True when the member's data, read from data_start up to the cursor, took
// exactly its packed_size bytes, and a stored member's two sizes agree. An
// "-lh1-" member that ends elsewhere tells two stories of where the next
// header lies (its packed size, and where its codes end), so the archive is
// damaged, however well the member itself decoded.
bool member_is_consistent(uint32_t data_start);
