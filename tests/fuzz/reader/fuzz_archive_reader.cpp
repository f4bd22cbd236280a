// Reads arbitrary bytes the way seal -l, -t and -x do: found in a file,
// deciphered with a keyword, walked at both depths, listed and reported.
//
// The first byte chooses the keyword's length (its low three bits), how the
// rest is used (the next two bits): as the file itself, or as a plain
// archive image that is enciphered with the keyword and put in a bare image,
// or sealed into the fuzzer's Linux or DOS stub, so that the walk sees
// archives and not only garbled bytes; and whether a program that is not
// one of those stubs is read anyway (the bit after). The keyword's
// bytes follow the first byte. Both depths must walk the same members, or
// fail alike; read taking the members before damage that stops the walk,
// it reads what it read before and is refused where it was refused.
//
// Work per input is bounded: images hold at most 64 KiB, and decoding may
// produce at most 16 KiB over all members.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "extractor/payload.h"
#include "archive/cipher.h"
#include "archive/listing.h"
#include "archive/program_identity.h"
#include "archive/reader.h"
#include "archive/seal_error.h"
#include "archive/stub.h"

namespace {

constexpr uint64_t output_budget = 16 * 1024;

enum Wrapping { raw_file, bare_image, linux_file, dos_file };

void append_area(std::vector<uint8_t>& file, const std::vector<uint8_t>& image)
{
    file.insert(file.end(), payload_signature, payload_signature + payload_signature_size);
    for (int index = 0; index < 4; ++index) {
        file.push_back(static_cast<uint8_t>(image.size() >> (8 * index)));
    }
    file.insert(file.end(), image.begin(), image.end());
}

void put_number(std::vector<uint8_t>& file, size_t at, uint64_t value, int size)
{
    for (int index = 0; index < size; ++index) {
        file[at + static_cast<size_t>(index)] = static_cast<uint8_t>(value >> (8 * index));
    }
}

// A Linux stub: an ELF header and one writable segment whose file part ends
// with the whole payload area.
std::vector<uint8_t> linux_stub()
{
    std::vector<uint8_t> file(64 + 56, 0);
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::copy(ident, ident + sizeof ident, file.begin());
    put_number(file, 0x20, 64, 8);
    put_number(file, 0x36, 56, 2);
    put_number(file, 0x38, 1, 2);
    append_area(file, std::vector<uint8_t>(payload_capacity, 0));
    put_number(file, 64, 1, 4);               // loadable
    put_number(file, 68, 6, 4);               // read and write
    put_number(file, 96, file.size(), 8);     // file part
    put_number(file, 104, file.size(), 8);    // memory
    return file;
}

// A DOS stub: its header and a load image that ends with the whole area.
std::vector<uint8_t> dos_stub()
{
    std::vector<uint8_t> file(32, 0);
    file[0] = 'M';
    file[1] = 'Z';
    put_number(file, 8, 2, 2); // header paragraphs
    append_area(file, std::vector<uint8_t>(payload_capacity, 0));
    file.resize((file.size() + 15) / 16 * 16, 0);
    put_number(file, 2, file.size() % 512, 2);
    put_number(file, 4, (file.size() + 511) / 512, 2);
    return file;
}

// The stubs the reader knows: seal's self-extractors are made from them.
const KnownStubs& known_stubs()
{
    static const KnownStubs known{{linux_stub(), dos_stub()}, earlier_stubs};
    return known;
}

std::vector<uint8_t> wrapped(Wrapping wrapping, std::vector<uint8_t> plain, const std::string& keyword)
{
    if (wrapping == raw_file) {
        return plain;
    }
    encipher_image(plain, keyword);
    if ((wrapping == linux_file || wrapping == dos_file) && !plain.empty() && plain.size() <= payload_capacity) {
        return patch_stub(known_stubs().current[wrapping == linux_file ? 0 : 1], plain);
    }
    return plain;
}

bool same_walk(const std::vector<MemberEntry>& one, const std::vector<MemberEntry>& other)
{
    if (one.size() != other.size()) {
        return false;
    }
    for (size_t index = 0; index < one.size(); ++index) {
        if (one[index].name != other[index].name || one[index].packed_size != other[index].packed_size) {
            return false;
        }
    }
    return true;
}

// What one read gave: its members, or how it failed; and whether damage
// stopped it after those members, where salvage took them.
struct Outcome {
    bool read;
    ArchiveFailure failure;
    std::vector<MemberEntry> members;
    bool stopped = false;
};

Outcome read_at(const LocatedImage& located, const std::string& keyword, ReadDepth depth, bool salvage = false)
{
    std::optional<ArchiveError> stop;
    ReadLimits limits{output_budget, nullptr, size_bytes_of(located)};
    limits.damage_stop = salvage ? &stop : nullptr;
    try {
        std::vector<MemberEntry> members = read_archive(located.enciphered, keyword, located.kind, depth, limits);
        return {true, {}, std::move(members), stop.has_value()};
    } catch (const ArchiveError& error) {
        return {false, error.failure, {}};
    }
}

// Salvage mends damage only: an archive that read reads the same, a
// refusal stays one, and members come back only from damage after them
// (whose members may still be refused by their names).
bool salvage_mends_damage_only(const Outcome& decoded, const Outcome& salvaged)
{
    if (decoded.read) {
        return salvaged.read && !salvaged.stopped && same_walk(decoded.members, salvaged.members);
    }
    if (decoded.failure != ArchiveFailure::damaged) {
        return !salvaged.read && salvaged.failure == decoded.failure;
    }
    if (!salvaged.read) {
        return salvaged.failure == ArchiveFailure::damaged || salvaged.failure == ArchiveFailure::ambiguous;
    }
    return salvaged.stopped && !salvaged.members.empty();
}

// Every member said to be whole has its full size.
bool whole_members_whole(const std::vector<MemberEntry>& members)
{
    return std::all_of(members.begin(), members.end(), [](const MemberEntry& member) {
        return !member.problem.empty() || member.data.size() == member.unpacked_size;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    size_t keyword_length = (data[0] & 7U) + 1;
    auto wrapping = static_cast<Wrapping>((data[0] >> 3) & 3U);
    if (size < 1 + keyword_length) {
        return 0;
    }
    std::string keyword(reinterpret_cast<const char*>(data + 1), keyword_length);
    std::vector<uint8_t> rest(data + 1 + keyword_length, data + size);
    std::vector<uint8_t> file = wrapped(wrapping, std::move(rest), keyword);

    static NameShower names("UTF-8");
    LocatedImage located{};
    bool any_program = (data[0] >> 5) & 1U;
    try {
        program_part_to_digest(file);
        located = locate_sealed_image(file, known_stubs(), std::nullopt, any_program);
    } catch (const ArchiveError&) {
        return 0;
    }
    // What is accepted as seal's is what sealing its image makes.
    if (!located.foreign_program && located.area != LocatedImage::no_area) {
        bool made = false;
        for (const std::vector<uint8_t>& stub : known_stubs().current) {
            try {
                made = made || patch_stub(stub, located.enciphered) == file;
            } catch (const SealError&) {
            }
        }
        if (!made) {
            std::abort();
        }
    }

    // Listing and testing walk the same members: a listing never shows an
    // archive other than the one the data make.
    Outcome by_headers = read_at(located, keyword, ReadDepth::headers);
    Outcome decoded = read_at(located, keyword, ReadDepth::data);
    if (by_headers.read != decoded.read || (!decoded.read && by_headers.failure != decoded.failure) ||
        !same_walk(by_headers.members, decoded.members)) {
        std::abort();
    }
    if (decoded.read) {
        format_listing(by_headers.members, names);
        size_t failed = 0;
        format_test_report(decoded.members, names, failed);
        if (!whole_members_whole(decoded.members)) {
            std::abort();
        }
    }
    Outcome salvaged = read_at(located, keyword, ReadDepth::data, true);
    if (!salvage_mends_damage_only(decoded, salvaged) || !whole_members_whole(salvaged.members)) {
        std::abort();
    }
    return 0;
}
