// Reading an archive without running it: the enciphered image is found in a
// self-extractor of any target by its payload area's signature (or the file
// is a bare image from --payload), deciphered and walked with unseal's own
// cipher, cursor, header reader and decoder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/archive.h"
#include "archive/seal_error.h"

// The three ways a file fails to read as an archive, each with its own
// message, and a check stopped by its limit (used where work is bounded).
enum class ArchiveFailure {
    not_archive,
    wrong_keyword,
    damaged,
    beyond_limit,
};

struct ArchiveError : SealError {
    ArchiveError(ArchiveFailure failure_kind, const std::string& message, std::string label = {},
                 std::string name = {})
        : SealError(message), failure(failure_kind), member_label(std::move(label)),
          member_name(std::move(name))
    {
    }
    ArchiveFailure failure;
    // For a failure of one member: how the message names it ("member 2"),
    // and its name as stored, for the caller to show beside that.
    std::string member_label;
    std::string member_name;
};

enum class ArchiveKind {
    linux_self_extractor, // an ELF executable
    dos_self_extractor,   // an MZ executable, its area possibly cut after the image
    self_extractor,       // another file that holds a payload area
    image,                // a bare image, as seal --payload writes it
    image_or_program, // no payload area but a program's first bytes: a program, unless it reads as an image
};

struct LocatedImage {
    ArchiveKind kind;
    std::vector<uint8_t> enciphered;
};

// What the file is and where its image lies. A file with a payload area
// must hold the image its length field records; a file without one is taken
// as a bare image unless it is empty or too large for an image. Throws
// ArchiveError (not_archive or damaged).
LocatedImage locate_image(std::span<const uint8_t> file);

// "Linux self-extractor", "DOS self-extractor", "self-extractor", "archive image".
const char* kind_name(ArchiveKind kind);

// Why a name that fails unseal's name check is not extracted.
inline constexpr char unsafe_name_reason[] =
    "its name would not stay inside the directory (empty, absolute, a drive, '..' or a trailing separator)";

struct MemberEntry {
    std::string name; // as stored: Shift_JIS, '\' between directories, up to its first NUL
    char method[6];   // the five bytes of method_id and a NUL
    bool stored;      // "-lh0-", else "-lh1-"
    uint32_t packed_size;
    uint32_t unpacked_size;
    DosStamp stamp;
    uint16_t data_crc;
    bool name_is_safe; // unseal's name check: the file would stay inside its directory
    // Filled when the data are read: the member's bytes, and what is wrong
    // with them (empty when they match the header's CRC).
    std::vector<uint8_t> data;
    std::string problem;
};

// Either way every member's data are walked as unseal walks them, an
// "-lh1-" member's codes followed to their end, and a member whose data do
// not end where its packed size says (or a stored member whose two sizes
// differ) makes the archive damaged: unseal would stop after it.
enum class ReadDepth {
    headers, // the members' headers; their data are not kept
    data,    // every member's data kept and checked against its CRC
};

struct ReadLimits {
    // Most bytes that the members' data may come to, at either depth;
    // beyond it the read stops with beyond_limit. An image cannot produce
    // more than about 96 bytes per byte of its own in any case.
    uint64_t output_budget = UINT64_MAX;
};

// Deciphers the image with keyword and reads it. The image must end with
// the archive's end byte. A first header that does not check out means a
// wrong keyword (or, for a bare image, a file that is no image; for one that
// begins like a program, a program without a payload area); anything
// else that stops the walk means a damaged image. A member whose data fail
// only their CRC is returned with its problem. Throws ArchiveError.
std::vector<MemberEntry> read_archive(std::span<const uint8_t> enciphered, std::string_view keyword,
                                      ArchiveKind kind, ReadDepth depth, ReadLimits limits = {});
