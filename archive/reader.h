// Reading an archive without running it: the enciphered image is found in a
// self-extractor of any target by its payload area's signature (or the file
// is a bare image from --payload), deciphered and walked with unseal's own
// cipher, cursor, header reader and decoder.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/archive.h"
#include "archive/program_identity.h" // and stub_kind.h: ArchiveKind
#include "archive/seal_error.h"
#include "extractor/archive_walk.h"
#include "extractor/byte_sink.h"
#include "extractor/lh1_model.h"

// The ways a file fails to read as an archive, each with its own message,
// and a check stopped by its limit (used where work is bounded).
enum class ArchiveFailure {
    not_archive,
    wrong_keyword,
    damaged,
    cut_short, // damaged by losing its end, as an interrupted download does
    beyond_limit,
    not_made_by_seal,  // a program with a payload area that is not one of seal's stubs
    appended,          // a self-extractor made by seal with more bytes after it
    ambiguous,         // two members would reach one file, so the listing could not be what is written
    two_keyword_forms, // two forms of the keyword each read an archive: which one running writes is not known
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
    // For two members that clash: the other one, named the same way.
    std::string other_label;
    std::string other_name;
};

struct LocatedImage {
    ArchiveKind kind;
    std::vector<uint8_t> enciphered;
    size_t area = no_area; // where the payload area's signature starts
    // Set by locate_sealed_image: the earlier release whose stub made the
    // file (nullptr for a stub of this one), or that the program is not
    // seal's and its image was read only because that was asked for.
    const char* made_by = nullptr;
    const StubRecord* earlier_stub = nullptr; // made_by's record
    bool foreign_program = false;
    static constexpr size_t no_area = SIZE_MAX;
};

// What the file is and where its image lies. A file with a payload area
// must hold the image its length field records; a file without one is taken
// as a bare image unless it is empty or too large for an image. Throws
// ArchiveError (not_archive or damaged).
LocatedImage locate_image(std::span<const uint8_t> file);

// What the file is, as locate_image says, and for a file with a payload area
// whether its program is one of seal's stubs (program_identity.h):
// part_digest gives the SHA-256 of its program part, where the caller can
// have it (given, or computed when wanted). A program that is not seal's is refused (not_made_by_seal),
// unless any_program asks for its image anyway; a file that is the start of
// a self-extractor made by seal is said to be cut short (damaged).
LocatedImage locate_sealed_image(std::span<const uint8_t> file, const KnownStubs& known,
                                 const PartDigest& part_digest, bool any_program);

// The same, the image taken out of file's own bytes instead of a copy: for a
// file of up to 2 GiB, no second one. file is left as it was when this throws.
LocatedImage locate_sealed_image(std::vector<uint8_t>&& file, const KnownStubs& known,
                                 const PartDigest& part_digest, bool any_program);

// The bytes of each size that the unseal which runs a located file reads:
// its stub kind's, or its earlier release's; nothing for another program
// or a bare image, whose unseal is not known.
std::optional<SizeBytes> size_bytes_of(const LocatedImage& located);

// The bytes whose SHA-256 locate_sealed_image wants, or nothing for a file
// without exactly one payload area.
std::optional<std::vector<uint8_t>> program_part_to_digest(std::span<const uint8_t> file);

// "Linux self-extractor", "DOS self-extractor", "self-extractor", "archive image".
const char* kind_name(ArchiveKind kind);

// Why a name that fails unseal's name check is not extracted.
inline constexpr char unsafe_name_reason[] =
    "its name would not stay inside the directory (empty, absolute, a drive, '..', an empty or '.' "
    "component, or a trailing separator)";

struct MemberEntry {
    std::string name; // as stored: Shift_JIS, '\' between directories, up to its first NUL
    char method[6];   // the five bytes of method_id and a NUL
    const MemberMethod* decoder; // method's entry in member_methods
    uint32_t packed_size;
    uint32_t unpacked_size;
    DosStamp stamp;
    uint16_t data_crc;
    std::string name_problem; // why the target's unseal creates no file of this name, if it does not
    bool name_is_safe() const { return name_problem.empty(); }
    // The member's bytes, kept at ReadDepth::data, and what is wrong with
    // them at either depth (empty when they match the header's CRC).
    std::vector<uint8_t> data;
    std::string problem;
    // Where its data start in the image, and the last bytes of the decoder's
    // window as the member before left them (an "-lh1-" member's first
    // matches may reach them): what decode_member_again starts from.
    uint32_t data_start;
    std::array<uint8_t, lh1_window_size - lh1_first_position> window_before;
};

// Either way every member's data are walked as unseal walks them, a coded
// member's codes followed to their end, and a member whose data do not end
// where its packed size says (or a stored member whose two sizes differ)
// makes the archive damaged: unseal would stop after it.
enum class ReadDepth {
    headers, // every member's data checked against its CRC, not kept
    data,    // every member's data kept and checked against its CRC
};

// Called when the walk has read every member and checked their names,
// while the image is still deciphered: members can then be decoded again.
using WhileDeciphered = std::function<void(const std::vector<MemberEntry>& members)>;

struct ReadLimits {
    // Most bytes that the members' data may come to, at either depth;
    // beyond it the read stops with beyond_limit. An image cannot produce
    // more than about 96 bytes per byte of its own in any case.
    uint64_t output_budget = UINT64_MAX;
    // For a file made by an earlier release's stub (LocatedImage's
    // earlier_stub): its names are read by that release's rule as well.
    const StubRecord* earlier_stub = nullptr;
    // The bytes of each size that the unseal which runs the image reads
    // (size_bytes_of). When that is not known, a header whose sizes have a
    // fourth byte that is not zero makes the archive ambiguous: unseals
    // that read three bytes and those that read four would write different
    // files.
    std::optional<SizeBytes> size_bytes;
    // Told, as the members' data are decoded, of the member at hand and of
    // the image's bytes read so far, of all of them.
    std::function<void(const MemberEntry& member, uint64_t read, uint64_t image)> progress = {};
    // When given, damage that stops the walk after one or more members were
    // read whole does not fail the read: those members are returned, their
    // names checked as ever, and this is set to say where the walk stopped
    // and why ("the archive is damaged after member 2: ..."). The member at
    // hand when it stopped is not among them. Damage before the first whole
    // member, and every refusal, still fail the read.
    std::optional<ArchiveError>* damage_stop = nullptr;
};

// Deciphers the image with keyword and reads it. The image must end with
// the archive's end byte. A first header that does not check out means a
// wrong keyword (or, for a bare image, a file that is no image; for one that
// begins like a program, a program without a payload area); anything
// else that stops the walk means a damaged image (but see damage_stop). A
// member whose data fail only their CRC is returned with its problem. Names
// are checked by the rule of the target that kind runs on (DOS names for a
// DOS self-extractor): a name that target's unseal does not create is
// returned with its problem, and two members that would reach one file (or
// one file and a directory another's path needs) make the archive
// ambiguous. Then, when given, while_deciphered. Throws ArchiveError.
std::vector<MemberEntry> read_archive(std::span<const uint8_t> enciphered, std::string_view keyword,
                                      ArchiveKind kind, ReadDepth depth, ReadLimits limits = {},
                                      const WhileDeciphered& while_deciphered = {});

// The same, deciphering the image in place instead of in a copy of its own:
// for an image of up to 2 GiB, one copy less.
std::vector<MemberEntry> read_archive(std::vector<uint8_t>&& enciphered, std::string_view keyword,
                                      ArchiveKind kind, ReadDepth depth, ReadLimits limits = {},
                                      const WhileDeciphered& while_deciphered = {});

// A form of the keyword, and how a message names it ("the keyword's bytes
// as typed").
struct KeywordForm {
    std::string bytes;
    const char* name;
};

// read_archive with each of forms (one or more) in turn, the image
// deciphered in place and put back as it was before the next, each walked
// to its end; once one has read past its first header, the rest only at
// ReadDepth::headers. Exactly one form may read past the first header (a
// first header and its method check out by chance less than once in 2^40):
// that one's members, or its error. When two do, the image holds two
// archives, and running it writes the one that its user's form reads:
// two_keyword_forms. When none does, the last one's error, which for a
// wrong keyword is the message that a single try gives. read_with, when
// given, is set to the index of the form read; while_deciphered runs in the
// walk of that form only, after every form is walked.
std::vector<MemberEntry> read_archive_trying(std::vector<uint8_t>&& enciphered,
                                             const std::vector<KeywordForm>& forms, ArchiveKind kind,
                                             ReadDepth depth, ReadLimits limits = {},
                                             size_t* read_with = nullptr,
                                             const WhileDeciphered& while_deciphered = {});

// Within while_deciphered: writes the bytes of member, one of those read,
// to sink again, decoded as the walk decoded them.
void decode_member_again(const MemberEntry& member, ByteSink& sink);
