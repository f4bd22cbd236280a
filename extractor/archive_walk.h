// The walk over the deciphered archive image: member headers one after
// another, each member's data written to the file its header names, until
// the zero byte that ends the archive or the first header that fails.
// archive_walk.cpp holds the walk and its messages; member_header.cpp the
// silent reading of headers, which seal shares.
#pragma once

#include <cstdint>

#include "extractor/byte_sink.h"
#include "extractor/state_storage.h"
#include "platform/extractor_platform.h"

// Bytes of a header: the two leading bytes and up to 255 counted by
// header_size.
inline constexpr int member_header_capacity = 257;
// The fixed part of a header after its first two bytes, for an empty name:
// method, sizes, time, date, attribute, level, name length and data CRC.
inline constexpr int member_header_fixed_size = 22;

// The bytes of each of a header's two sizes that an unseal reads: the
// original design's three, the fourth dropped, as UNSEAL.EXE and every
// earlier release read them; or all four that seal writes, as this
// release's Linux unseal reads them, for members of 16 MiB and more.
enum SizeBytes : uint8_t {
    three_size_bytes = 3,
    four_size_bytes = 4,
};
#if defined(MOJI_DOS)
inline constexpr SizeBytes unseal_size_bytes = three_size_bytes;
#else
inline constexpr SizeBytes unseal_size_bytes = four_size_bytes;
#endif

// An LZH level-0 member header, as read and as taken apart, its sizes as
// the walk's SizeBytes read them.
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
#if !defined(MOJI_DOS)
    // How the headers' sizes are read: a host reads as the unseal that runs
    // the image would (UNSEAL.EXE's rule is fixed).
    SizeBytes size_bytes;
#endif
};

// The walk's one state record, zero at start.
extern MOJI_STATE ArchiveWalk archive_walk;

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

// A method a member's data may be held in, as the walks of unseal, seal's
// reader and seal's self-check all take it: what a new method adds is one
// entry of member_methods.
struct MemberMethod {
    char id[6]; // the header's five bytes ("-lh0-") and a NUL
    // Takes size bytes of the member from the cursor to output (at or past
    // the image's end, made-up ones, with payload_cursor.overrun set).
    void (*decode)(uint32_t size, ByteSink* output);
    // The most bytes one byte of data yields: a member that claims more
    // than what is left of the image can give is refused before decoding.
    uint32_t most_bytes_per_input_byte;
    // The consistency rule beyond ending at the start plus packed_size.
    // True for data that are the member's bytes as they lie: such a member
    // gives its packed_size bytes, and is consistent only when its two
    // sizes agree. Coded data give unpacked_size bytes, wherever their
    // codes end.
    bool copied;
};

// Every method, stored first.
extern const MemberMethod member_methods[];

// The entry of the header's method in member_methods, or nullptr for a
// method this archive cannot hold.
const MemberMethod* member_method();

// The bytes a member of method yields, of its header's two sizes.
inline uint32_t method_output_size(const MemberMethod* method, uint32_t packed_size, uint32_t unpacked_size)
{
    return method->copied ? packed_size : unpacked_size;
}

// Starts a walk over the image in use (payload_use) from its first byte, in
// the state unseal starts with: the cursor at 0 without overrun, no header,
// the decoder's window as a first member finds it. What is deciphered of
// the image stays so. On a host, the sizes are read in size_bytes bytes
// each: seal reads the images of either target's unseal.
#if defined(MOJI_DOS)
void walk_begin();
#else
void walk_begin(SizeBytes size_bytes = unseal_size_bytes);
#endif

// Writes the member's data to member_output. 0 when they were written; -1
// when the method was refused or the data run past the image, its message
// written.
int16_t extract_member();

// Moves the cursor past the data of a member whose file could not be made.
// A coded member's codes are followed to their end, as for extracting it,
// so that the walk meets the same next header either way; the data of a
// method not known are passed over as they lie. 0 when the data lie within
// the image and the member is consistent, -1 otherwise.
int16_t pass_over_member();

// The stored method's decoder: size bytes from the cursor to output, as
// they lie.
void copy_stored(uint32_t size, ByteSink* output);

// Decodes the member's data by method from the cursor to output: as many
// bytes as method_output_size gives.
void decode_member(const MemberMethod* method, ByteSink* output);

// Puts count bytes on member_output and counts them in output_crc.
void write_member_bytes(const uint8_t* bytes, uint16_t count);

// False when what the member of method yields cannot come from what is
// left of the image after the cursor, however its data run: decoding would
// only run past the image.
bool member_data_can_fit(const MemberMethod* method);

// True when the member's data, read from data_start up to the cursor, took
// exactly its packed_size bytes, and a copied member's two sizes agree. A
// coded member that ends elsewhere tells two stories of where the next
// header lies (its packed size, and where its codes end), so the archive is
// damaged, however well the member itself decoded.
bool member_is_consistent(uint32_t data_start);
