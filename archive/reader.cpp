#include "archive/reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "extractor/archive_walk.h"
#include "extractor/crc16.h"
#include "extractor/lh1_decoder.h"
#include "extractor/payload.h"
#include "archive/cipher.h"
#include "archive/member_names.h"
#include "archive/stub.h"

namespace {

constexpr size_t area_header_size = payload_signature_size + 4; // signature and length
// In a header: the fourth bytes of its packed and its unpacked size.
constexpr int size_top_bytes[] = {10, 14};

[[noreturn]] void fail(ArchiveFailure failure, const std::string& message)
{
    throw ArchiveError(failure, message);
}

ArchiveKind executable_kind(std::span<const uint8_t> file)
{
    const StubKind* kind = stub_kind_of(file);
    return kind != nullptr ? kind->kind : ArchiveKind::self_extractor;
}

// The stub kinds' systems: "Linux, Windows or DOS".
std::string systems_named()
{
    std::string named;
    for (size_t index = 0; index < stub_kinds.size(); ++index) {
        named += index == 0 ? "" : index + 1 == stub_kinds.size() ? " or " : ", ";
        named += stub_kinds[index].system;
    }
    return named;
}

// Where the image of a file with its area at area starts, as its kind says.
size_t image_start(std::span<const uint8_t> file, size_t area)
{
    const StubKind* kind = stub_kind_of(file);
    return kind != nullptr ? kind->image_at(file, area) : image_in_area(file, area);
}

bool holds_image(std::span<const uint8_t> file, size_t at, uint32_t length)
{
    return at <= file.size() && length <= file.size() - at;
}

// A file larger than a DOS image that starts as a program does, by more
// than its first bytes: an image's enciphered first bytes spell "MZ" now
// and then.
bool looks_like_a_program(std::span<const uint8_t> file)
{
    const StubKind* kind = kind_with_magic_of(file);
    return kind != nullptr && kind->looks_whole(file);
}

// Where the payload signature occurs in file: first and second, each
// file.size() when there is none.
struct Signatures {
    size_t first;
    size_t second;
};

Signatures find_signatures(std::span<const uint8_t> file)
{
    size_t first = find_signature(file, 0);
    return {first, first == file.size() ? first : find_signature(file, first + 1)};
}

uint32_t little_endian32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

std::string member_label(size_t index)
{
    return "member " + std::to_string(index + 1);
}

// The cursor on a reader's own copy of an image while this lives; then back
// on payload_area, which the tests and seal's other users fill in place.
class ImageInUse {
  public:
    explicit ImageInUse(std::vector<uint8_t>& image)
    {
        payload_use(image.data(), static_cast<uint32_t>(image.size()));
    }
    ~ImageInUse() { payload_use_area(); }
    ImageInUse(const ImageInUse&) = delete;
    ImageInUse& operator=(const ImageInUse&) = delete;
};

// The walk's state for one read: the members so far and the work done.
struct Reading {
    ArchiveKind kind;
    ReadDepth depth;
    ReadLimits limits;
    uint64_t produced;
    std::vector<MemberEntry> members;
};

// A failure at the first header says nothing about damage: a wrong keyword
// garbles the image from its first byte, so that is what it most likely is.
[[noreturn]] void fail_at_start(const Reading& reading)
{
    if (reading.kind == ArchiveKind::image_or_program) {
        fail(ArchiveFailure::not_archive, "not an archive: a program without unseal's payload area");
    }
    if (reading.kind == ArchiveKind::image) {
        fail(ArchiveFailure::wrong_keyword,
             "wrong keyword, or not an archive image: the first header does not "
             "check out");
    }
    fail(ArchiveFailure::wrong_keyword, "wrong keyword: the first header does not check out (with the right "
                                        "keyword, the archive is damaged)");
}

// How every message of damage that stops the walk begins.
constexpr std::string_view damaged_archive = "damaged archive: ";

[[noreturn]] void fail_damaged(const std::string& what)
{
    fail(ArchiveFailure::damaged, std::string(damaged_archive) + what);
}

[[noreturn]] void fail_header(const Reading& reading, int16_t status, uint32_t header_start)
{
    if (reading.members.empty()) {
        fail_at_start(reading);
    }
    std::string which = member_label(reading.members.size());
    switch (status) {
    case header_past_image:
        if (header_start == payload_length()) {
            fail_damaged("the image ends without the archive's end byte");
        }
        fail_damaged("the image ends inside " + which + "'s header");
    case header_bad_sum:
        fail_damaged(which + "'s header fails its checksum");
    default:
        fail_damaged(which + "'s header is too short for its name");
    }
}

MemberEntry take_entry()
{
    const MemberHeader& header = archive_walk.header;
    MemberEntry entry{};
    entry.name = archive_walk.member_path;
    std::memcpy(entry.method, header.method_id, 5);
    entry.method[5] = '\0';
    entry.decoder = member_method();
    entry.packed_size = header.packed_size;
    entry.unpacked_size = header.unpacked_size;
    entry.stamp = {header.file_time, header.file_date};
    entry.data_crc = header.data_crc;
    return entry;
}

// Where a member's decoded bytes go: into its CRC, and at ReadDepth::data
// into its entry.
struct MemberOutput {
    uint16_t crc;
    std::vector<uint8_t>* kept; // nullptr when the data are not kept
    const MemberEntry& entry;
    const ReadLimits& limits; // its progress is told of each run
};

void take_run(void* context, const uint8_t* bytes, uint16_t count)
{
    auto* output = static_cast<MemberOutput*>(context);
    output->crc = crc16_update_bytes(output->crc, bytes, count);
    if (output->kept != nullptr) {
        output->kept->insert(output->kept->end(), bytes, bytes + count);
    }
    if (output->limits.progress) {
        output->limits.progress(output->entry, payload_cursor.position, payload_length());
    }
}

void spend(Reading& reading, uint32_t bytes)
{
    if (bytes > reading.limits.output_budget - reading.produced) {
        fail(ArchiveFailure::beyond_limit, "the members hold more data than this check allows");
    }
    reading.produced += bytes;
}

// Damage of the member at hand: the message names it by its number, then
// says what; the error carries its name too, for the caller to show.
[[noreturn]] void fail_member(const Reading& reading, const MemberEntry& entry, const std::string& what)
{
    std::string label = member_label(reading.members.size());
    throw ArchiveError(ArchiveFailure::damaged, std::string(damaged_archive) + label + what, label, entry.name);
}

void check_crc(MemberEntry& entry, uint16_t crc)
{
    if (crc != entry.data_crc) {
        char text[64];
        std::snprintf(text, sizeof text, "CRC error (the header says %04X, the data give %04X)",
                      entry.data_crc, crc);
        entry.problem = text;
    }
}

uint32_t output_size(const MemberEntry& entry)
{
    return method_output_size(entry.decoder, entry.packed_size, entry.unpacked_size);
}

// Takes the member's data from the cursor to sink, as unseal does.
void decode_data(const MemberEntry& entry, ByteSink* sink)
{
    entry.decoder->decode(output_size(entry), sink);
}

// Takes the member's data from the cursor as unseal does, checking them
// against the header's CRC and keeping them in entry at ReadDepth::data.
void walk_data(Reading& reading, MemberEntry& entry)
{
    MemberOutput output = {crc16_initial, nullptr, entry, reading.limits};
    if (!member_data_can_fit(entry.decoder)) {
        fail_member(reading, entry,
                    entry.decoder->copied ? "'s data run past the image's end"
                                          : "'s size is more than its data can hold");
    }
    spend(reading, output_size(entry));
    // Only once the size is known to be one that the image can give.
    if (reading.depth == ReadDepth::data) {
        entry.data.reserve(output_size(entry));
        output.kept = &entry.data;
    }
    ByteSink sink = {take_run, &output};
    decode_data(entry, &sink);
    if (payload_cursor.overrun) {
        fail_member(reading, entry, "'s data run past the image's end");
    }
    check_crc(entry, output.crc);
}

// Refuses a member whose header does not describe its data, as unseal does:
// where the next member begins would depend on who reads the archive.
void check_consistent(const Reading& reading, const MemberEntry& entry, uint32_t data_start)
{
    if (member_is_consistent(data_start)) {
        return;
    }
    std::string why;
    uint32_t taken = payload_cursor.position - data_start;
    if (entry.decoder->copied) {
        why = "its header gives its size as " + std::to_string(entry.unpacked_size) +
              " bytes, its stored data as " + std::to_string(entry.packed_size);
    } else {
        why = "its codes end after " + std::to_string(taken) + " bytes, its header gives " +
              std::to_string(entry.packed_size);
    }
    fail_member(reading, entry, " is inconsistent: " + why + "; unseal stops after it");
}

// Where the file does not say which unseal runs it, the walk reads four
// bytes of each size and the first header with a fourth byte that is not
// zero ends it: up to that header, every unseal reads the same members;
// from it on, a DOS or an earlier release's unseal (three bytes) reads
// other ones than this release's Linux one.
void check_sizes_known(const Reading& reading, const MemberEntry& entry)
{
    const uint8_t* bytes = archive_walk.header.bytes;
    if (reading.limits.size_bytes || (bytes[size_top_bytes[0]] == 0 && bytes[size_top_bytes[1]] == 0)) {
        return;
    }
    std::string label = member_label(reading.members.size());
    throw ArchiveError(ArchiveFailure::ambiguous,
                       "ambiguous sizes: the sizes of " + label +
                           " use their fourth byte, which this release's Linux unseal reads and a DOS or an "
                           "earlier release's unseal drops, and nothing tells which one runs this file (seal "
                           "--image --target reads an image as that target's)",
                       label, entry.name);
}

void read_member(Reading& reading)
{
    MemberEntry entry = take_entry();
    if (entry.decoder == nullptr) {
        if (reading.members.empty()) {
            fail_at_start(reading);
        }
        fail_member(reading, entry, " has a method this archive cannot hold");
    }
    check_sizes_known(reading, entry);
    entry.data_start = payload_cursor.position;
    std::copy(lh1_decoder.window + lh1_first_position, lh1_decoder.window + lh1_window_size,
              entry.window_before.begin());
    walk_data(reading, entry);
    check_consistent(reading, entry, entry.data_start);
    reading.members.push_back(std::move(entry));
}

// Refuses an executable whose area is not the one the program itself reads:
// its image would not be what running it extracts.
void check_area_in_place(std::span<const uint8_t> file, ArchiveKind kind, size_t area, uint32_t length)
{
    const StubKind* stub_kind = stub_kind_for(kind);
    if (stub_kind != nullptr && !stub_kind->area_in_place(file, area, length)) {
        fail(ArchiveFailure::not_archive, "not an archive: its payload area, at byte " + std::to_string(area) +
                                              ", is not where " + stub_kind->area_place);
    }
}

// What a file was located as, its image not yet taken from it: where that
// lies in the file.
struct ImagePlace {
    LocatedImage located;
    size_t at;
    size_t length;
};

LocatedImage copied(std::span<const uint8_t> file, ImagePlace place)
{
    auto image = file.begin() + static_cast<std::ptrdiff_t>(place.at);
    place.located.enciphered.assign(image, image + static_cast<std::ptrdiff_t>(place.length));
    return std::move(place.located);
}

[[noreturn]] void fail_cut_short(std::span<const uint8_t> file)
{
    fail(ArchiveFailure::cut_short, "a self-extractor made by seal, cut short after " + std::to_string(file.size()) +
                                      " bytes (an interrupted download?): get the whole file again");
}

} // namespace

const char* kind_name(ArchiveKind kind)
{
    if (const StubKind* stub_kind = stub_kind_for(kind)) {
        return stub_kind->kind_name;
    }
    return kind == ArchiveKind::self_extractor ? "self-extractor" : "archive image";
}

namespace {

ImagePlace place_image(std::span<const uint8_t> file)
{
    Signatures signatures = find_signatures(file);
    if (signatures.first == file.size()) {
        if (file.empty()) {
            fail(ArchiveFailure::not_archive, "not an archive: the file is empty");
        }
        bool program = kind_with_magic_of(file) != nullptr;
        if (file.size() > largest_image || (file.size() > payload_capacity && looks_like_a_program(file))) {
            fail(ArchiveFailure::not_archive,
                 program ? std::string("not an archive: a program without unseal's payload area")
                         : "not an archive: no payload area, and too large to be an archive image (" +
                               std::to_string(file.size()) + " bytes, at most " +
                               std::to_string(largest_image) + ")");
        }
        // An image's first bytes are enciphered: now and then they spell a
        // program's magic number, so that alone does not refuse the file.
        return {{program ? ArchiveKind::image_or_program : ArchiveKind::image, {}}, 0, file.size()};
    }

    if (signatures.second != file.size()) {
        fail(ArchiveFailure::not_archive,
             "not an archive: unseal's payload signature occurs more than once (at bytes " +
                 std::to_string(signatures.first) + " and " + std::to_string(signatures.second) +
                 "), so which image the program holds is in doubt");
    }

    ArchiveKind kind = executable_kind(file);
    size_t area = signatures.first;
    size_t after = file.size() - area;
    if (after < area_header_size) {
        fail(ArchiveFailure::cut_short,
             "damaged archive: the " + std::string(kind_name(kind)) + " ends inside its payload area's length");
    }
    uint32_t length = little_endian32(&file[area + payload_signature_size]);
    if (length > largest_image) {
        fail(ArchiveFailure::not_archive, "not an archive: its payload area records an image of " +
                                              std::to_string(length) + " bytes, more than an area holds");
    }
    if (length == 0) {
        fail(ArchiveFailure::not_archive,
             std::string("not an archive: the ") + kind_name(kind) + "'s payload area holds no image");
    }
    // A DOS self-extractor may end right after its image; no target ends
    // before it.
    const size_t at = image_start(file, area);
    if (!holds_image(file, at, length)) {
        const uint64_t held = at < file.size() ? file.size() - at : 0;
        fail(ArchiveFailure::cut_short, "damaged archive: the " + std::string(kind_name(kind)) +
                                            " is cut short: its image needs " + std::to_string(length - held) +
                                            " more bytes");
    }
    check_area_in_place(file, kind, area, length);
    return {{kind, {}, area}, at, length};
}

ImagePlace place_sealed_image(std::span<const uint8_t> file, const KnownStubs& known,
                              const PartDigest& part_digest, bool any_program)
{
    Signatures signatures = find_signatures(file);
    if (signatures.first == file.size()) {
        // No payload area: a bare image, or a program without one, unless it
        // is the start of a self-extractor.
        if (is_cut_stub(file, known)) {
            fail_cut_short(file);
        }
        return place_image(file);
    }
    bool once = signatures.second == file.size();
    size_t area = signatures.first;
    size_t after = file.size() - area;
    bool whole = false;      // the file holds the whole image its area records
    size_t sealed_size = 0;  // the start of the file that seal made, when more follows
    if (once && after >= area_header_size) {
        uint32_t length = little_endian32(&file[area + payload_signature_size]);
        const size_t at = image_start(file, area);
        whole = holds_image(file, at, length);
        if (whole) {
            ImagePlace place{{executable_kind(file), {}, area}, at, length};
            ProgramMatch match = match_program(file, area, file.subspan(place.at, length), known, part_digest);
            if (match.made_by_seal) {
                place.located.made_by = match.made_by;
                place.located.earlier_stub = match.earlier;
                return place;
            }
            sealed_size = match.sealed_size;
        }
    }
    if (once && !whole && is_cut_stub(file, known)) {
        fail_cut_short(file);
    }
    if (!any_program && sealed_size != 0) {
        const size_t more = file.size() - sealed_size;
        fail(ArchiveFailure::appended,
             "not vouched for as it is: its first " + std::to_string(sealed_size) +
                 " bytes are a self-extractor made by seal, but " + std::to_string(more) +
                 (more == 1 ? " more byte follows" : " more bytes follow") +
                 ", which seal did not write; running it ignores what follows, but nothing is read from a file "
                 "that is not as seal made it (its first " +
                 std::to_string(sealed_size) + " bytes alone are)");
    }
    if (!any_program) {
        fail(ArchiveFailure::not_made_by_seal,
             "not a self-extractor made by seal: its program is not seal's unseal for " + systems_named() +
                 ", so running "
             "it may do anything, whatever its payload area holds; nothing is read from it");
    }
    ImagePlace place = place_image(file);
    place.located.foreign_program = true;
    return place;
}

} // namespace

std::optional<SizeBytes> size_bytes_of(const LocatedImage& located)
{
    if (located.foreign_program) {
        return std::nullopt;
    }
    if (located.earlier_stub != nullptr) {
        return located.earlier_stub->size_bytes;
    }
    const StubKind* kind = stub_kind_for(located.kind);
    return kind != nullptr ? std::optional<SizeBytes>(kind->size_bytes) : std::nullopt;
}

LocatedImage locate_image(std::span<const uint8_t> file)
{
    return copied(file, place_image(file));
}

std::optional<std::vector<uint8_t>> program_part_to_digest(std::span<const uint8_t> file)
{
    Signatures signatures = find_signatures(file);
    if (signatures.first == file.size() || signatures.second != file.size()) {
        return std::nullopt;
    }
    return program_part(file, signatures.first);
}

LocatedImage locate_sealed_image(std::span<const uint8_t> file, const KnownStubs& known,
                                 const PartDigest& part_digest, bool any_program)
{
    return copied(file, place_sealed_image(file, known, part_digest, any_program));
}

LocatedImage locate_sealed_image(std::vector<uint8_t>&& file, const KnownStubs& known,
                                 const PartDigest& part_digest, bool any_program)
{
    ImagePlace place = place_sealed_image(file, known, part_digest, any_program);
    file.erase(file.begin() + static_cast<std::ptrdiff_t>(place.at + place.length), file.end());
    file.erase(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(place.at));
    place.located.enciphered = std::move(file);
    return std::move(place.located);
}

std::vector<MemberEntry> read_archive(std::span<const uint8_t> enciphered, std::string_view keyword,
                                      ArchiveKind kind, ReadDepth depth, ReadLimits limits,
                                      const WhileDeciphered& while_deciphered)
{
    return read_archive(std::vector<uint8_t>(enciphered.begin(), enciphered.end()), keyword, kind, depth, limits,
                        while_deciphered);
}

namespace {

// What read_archive refuses before it deciphers anything.
void check_image_and_keyword(const std::vector<uint8_t>& image, std::string_view keyword)
{
    if (image.empty() || image.size() > largest_image) {
        fail(ArchiveFailure::not_archive,
             "not an archive: an image holds 1 to " + std::to_string(largest_image) + " bytes");
    }
    if (keyword.empty() || keyword.size() > UINT16_MAX) {
        fail(ArchiveFailure::wrong_keyword, "wrong keyword: it is empty or too long");
    }
}

// Reads every member from the cursor on, up to the archive's end byte,
// which must end the image.
void walk_members(Reading& reading)
{
    for (;;) {
        uint32_t header_start = payload_cursor.position;
        int16_t status = load_member_header();
        if (status == header_archive_end) {
            break;
        }
        if (status != header_member) {
            fail_header(reading, status, header_start);
        }
        read_member(reading);
    }
    uint32_t after_end = payload_length() - payload_cursor.position;
    if (after_end != 0) {
        // seal ends every image with its end byte. An end byte first, with
        // more after it, is what a wrong keyword gives one time in 256.
        if (reading.members.empty()) {
            fail_at_start(reading);
        }
        fail_damaged(std::to_string(after_end) + " bytes follow the archive's end");
    }
}

// Whether the walk's failure is damage after whole members that the caller
// takes those members from. A refusal (ambiguous sizes), a limit, or
// anything at the first header is not.
bool stops_after_whole_members(const Reading& reading, const ArchiveError& error)
{
    return reading.limits.damage_stop != nullptr && error.failure == ArchiveFailure::damaged &&
           !reading.members.empty();
}

// The damage as where the walk stopped: after the last whole member, named
// as the message names it, and the member at hand, if the damage names it.
ArchiveError stop_after_members(const Reading& reading, const ArchiveError& error)
{
    std::string_view why = error.what();
    if (why.starts_with(damaged_archive)) {
        why.remove_prefix(damaged_archive.size());
    }
    const std::string label = member_label(reading.members.size() - 1);
    ArchiveError stop(ArchiveFailure::damaged,
                      "the archive is damaged after " + label + ": " + std::string(why) +
                          "; members after it cannot be read",
                      label, reading.members.back().name);
    stop.other_label = error.member_label;
    stop.other_name = error.member_name;
    return stop;
}

// Deciphers the checked image in place with keyword and walks it.
std::vector<MemberEntry> decipher_and_walk(std::vector<uint8_t>& image, std::string_view keyword, ArchiveKind kind,
                                           ReadDepth depth, ReadLimits limits,
                                           const WhileDeciphered& while_deciphered)
{
    // Deciphered in place, the cursor reading it while this lives.
    ImageInUse in_use(image);
    decipher_payload(keyword.data(), static_cast<uint16_t>(keyword.size()));

    walk_begin(limits.size_bytes.value_or(four_size_bytes));

    Reading reading{kind, depth, limits, 0, {}};
    try {
        walk_members(reading);
    } catch (const ArchiveError& error) {
        if (!stops_after_whole_members(reading, error)) {
            throw;
        }
        *limits.damage_stop = stop_after_members(reading, error);
    }
    check_member_names(reading.members, name_rule_of(kind), limits.earlier_stub);
    if (while_deciphered) {
        while_deciphered(reading.members);
    }
    return std::move(reading.members);
}

// A failure at the first header, where another keyword may read the image.
bool failed_at_start(const ArchiveError& error, ArchiveKind kind)
{
    return error.failure == ArchiveFailure::wrong_keyword ||
           (kind == ArchiveKind::image_or_program && error.failure == ArchiveFailure::not_archive);
}

} // namespace

std::vector<MemberEntry> read_archive(std::vector<uint8_t>&& image, std::string_view keyword, ArchiveKind kind,
                                      ReadDepth depth, ReadLimits limits, const WhileDeciphered& while_deciphered)
{
    check_image_and_keyword(image, keyword);
    return decipher_and_walk(image, keyword, kind, depth, limits, while_deciphered);
}

namespace {

[[noreturn]] void fail_two_forms(const std::vector<KeywordForm>& forms, const std::vector<size_t>& reading)
{
    std::string which;
    for (size_t index : reading) {
        which += std::string(which.empty() ? "one reads with " : " and another with ") + forms[index].name;
    }
    fail(ArchiveFailure::two_keyword_forms,
         "two archives in one: " + which +
             "; what running it writes depends on the form its user types, so nothing is read from it");
}

} // namespace

namespace {

// What a file that no keyword reads as an image most likely is, by the
// magic number of a common format; nullptr for none. An image's first bytes
// are enciphered and may spell one by chance, so this names the file only
// after it failed to read.
const char* common_format_of(std::span<const uint8_t> file)
{
    struct Magic {
        std::string_view bytes;
        size_t at;
        const char* name;
    };
    using namespace std::string_view_literals;
    static constexpr Magic magics[] = {
        {"PK\x03\x04"sv, 0, "a zip archive"},
        {"PK\x05\x06"sv, 0, "an empty zip archive"},
        {"\x1f\x8b\x08"sv, 0, "a gzip file"},
        {"\xfd" "7zXZ\x00"sv, 0, "an xz file"},
        {"BZh"sv, 0, "a bzip2 file"},
        {"\x28\xb5\x2f\xfd"sv, 0, "a zstd file"},
        {"7z\xbc\xaf\x27\x1c"sv, 0, "a 7-Zip archive"},
        {"Rar!\x1a\x07"sv, 0, "a RAR archive"},
        {"ustar"sv, 257, "a tar archive"},
        {"%PDF-"sv, 0, "a PDF document"},
        {"\x89PNG\r\n\x1a\n"sv, 0, "a PNG picture"},
        {"\xff\xd8\xff"sv, 0, "a JPEG picture"},
        {"GIF8"sv, 0, "a GIF picture"},
    };
    for (const Magic& magic : magics) {
        if (file.size() >= magic.at + magic.bytes.size() &&
            std::equal(magic.bytes.begin(), magic.bytes.end(), file.subspan(magic.at).begin(),
                       [](char wanted, uint8_t byte) { return static_cast<uint8_t>(wanted) == byte; })) {
            return magic.name;
        }
    }
    return nullptr;
}

} // namespace

std::vector<MemberEntry> read_archive_trying(std::vector<uint8_t>&& image,
                                             const std::vector<KeywordForm>& forms, ArchiveKind kind,
                                             ReadDepth depth, ReadLimits limits, size_t* read_with,
                                             const WhileDeciphered& while_deciphered)
{
    if (forms.empty()) {
        fail(ArchiveFailure::wrong_keyword, "wrong keyword: it is empty or too long");
    }
    for (const KeywordForm& form : forms) {
        check_image_and_keyword(image, form.bytes);
    }
    const char* common_format = kind == ArchiveKind::image ? common_format_of(image) : nullptr;
    std::vector<MemberEntry> members;
    std::optional<ArchiveError> failure;
    std::vector<size_t> reading; // the forms that read past the first header
    for (size_t index = 0; index < forms.size(); ++index) {
        if (index > 0) {
            // Enciphering is the inverse of the decipher: the image as it came.
            encipher_image(image, forms[index - 1].bytes);
        }
        const bool first_to_read = reading.empty();
        try {
            // Where more than one form is tried, the one that reads is known
            // only after every form is walked, so while_deciphered waits.
            std::vector<MemberEntry> read =
                decipher_and_walk(image, forms[index].bytes, kind, first_to_read ? depth : ReadDepth::headers,
                                  limits, forms.size() == 1 ? while_deciphered : WhileDeciphered{});
            if (first_to_read) {
                members = std::move(read);
                failure.reset();
            }
        } catch (const ArchiveError& error) {
            if (first_to_read) {
                failure = error;
            }
            if (failed_at_start(error, kind)) {
                continue;
            }
        }
        reading.push_back(index);
        if (read_with != nullptr && reading.size() == 1) {
            *read_with = index;
        }
    }
    if (reading.size() > 1) {
        fail_two_forms(forms, reading);
    }
    if (failure && failure->failure == ArchiveFailure::wrong_keyword && common_format != nullptr) {
        fail(ArchiveFailure::not_archive, std::string("not a self-extractor or an archive image made by seal: it "
                                                      "looks like ") +
                                              common_format + " (were it an image, the keyword would be wrong)");
    }
    if (failure) {
        throw *failure;
    }
    if (forms.size() > 1 && while_deciphered) {
        // The image is deciphered with the last form: walked once more with
        // the one that reads, for while_deciphered.
        encipher_image(image, forms.back().bytes);
        members = decipher_and_walk(image, forms[reading.front()].bytes, kind, depth, limits, while_deciphered);
    }
    return members;
}

void decode_member_again(const MemberEntry& member, ByteSink& sink)
{
    payload_cursor.position = member.data_start;
    payload_cursor.overrun = false;
    std::copy(member.window_before.begin(), member.window_before.end(), lh1_decoder.window + lh1_first_position);
    decode_data(member, &sink);
}
