#include "archive/program_identity.h"

#include <algorithm>
#include <cstring>

#include "archive/little_endian.h"
#include "archive/seal_error.h"
#include "archive/stub.h"
#include "extractor/member_path.h"
#include "extractor/payload.h"

namespace {

constexpr size_t area_head = offsetof(PayloadArea, image);

// Fewer bytes than an ELF header say too little of what the file was.
constexpr size_t cut_stub_minimum = 64;

// The fields of file that sealing writes, for a payload area at area, as
// file's kind says, looked for within the first limit bytes.
std::vector<SealedField> patched_fields(std::span<const uint8_t> file, size_t area, size_t limit)
{
    const StubKind* kind = stub_kind_of(file);
    return kind == nullptr ? std::vector<SealedField>{} : kind->sealed_fields(file, area, limit);
}

void clear_fields(std::vector<uint8_t>& bytes, const std::vector<SealedField>& fields)
{
    for (const SealedField& field : fields) {
        if (field.at + field.size <= bytes.size()) {
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(field.at), field.size, uint8_t{0});
        }
    }
}

// The fields that program_part clears in file for its area at area: only
// those that its part holds whole.
std::vector<SealedField> part_fields(std::span<const uint8_t> file, size_t area)
{
    std::vector<SealedField> fields = patched_fields(file, area, area);
    const size_t end = area + payload_signature_size;
    std::erase_if(fields, [end](const SealedField& field) { return field.at + field.size > end; });
    return fields;
}

bool clears(const std::vector<SealedField>& fields, size_t at)
{
    return std::any_of(fields.begin(), fields.end(),
                       [at](const SealedField& field) { return at >= field.at && at - field.at < field.size; });
}

// Whether one and other, whose payload areas are at one_area and
// other_area, have the same program part, compared where they lie instead
// of copied: a run of bytes at a time between the edges of the fields
// that either clears, those fields a byte at a time.
bool same_program_parts(std::span<const uint8_t> one, size_t one_area, std::span<const uint8_t> other,
                        size_t other_area)
{
    const size_t end = one_area + payload_signature_size;
    if (other_area != one_area || end > one.size() || end > other.size()) {
        return false;
    }
    const std::vector<SealedField> one_fields = part_fields(one, one_area);
    const std::vector<SealedField> other_fields = part_fields(other, other_area);
    std::vector<size_t> edges = {0, end};
    for (const std::vector<SealedField>* side : {&one_fields, &other_fields}) {
        for (const SealedField& field : *side) {
            edges.push_back(field.at);
            edges.push_back(field.at + field.size);
        }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    for (size_t index = 0; index + 1 < edges.size(); ++index) {
        const size_t from = edges[index];
        const size_t to = edges[index + 1];
        if (!clears(one_fields, from) && !clears(other_fields, from)) {
            if (std::memcmp(one.data() + from, other.data() + from, to - from) != 0) {
                return false;
            }
            continue;
        }
        for (size_t at = from; at < to; ++at) {
            if ((clears(one_fields, at) ? 0 : one[at]) != (clears(other_fields, at) ? 0 : other[at])) {
                return false;
            }
        }
    }
    return true;
}

// Where a stub's payload area lies; nothing for a file that is no stub.
std::optional<size_t> area_of_stub(std::span<const uint8_t> stub)
{
    try {
        return find_payload_area(stub);
    } catch (const SealError&) {
        return std::nullopt;
    }
}

// Whether file holds bytes at offset at.
bool holds_at(std::span<const uint8_t> file, size_t at, std::span<const uint8_t> bytes)
{
    if (at > file.size() || bytes.size() > file.size() - at) {
        return false;
    }
    const uint8_t* there = file.data() + at;
    return there == bytes.data() || std::equal(bytes.begin(), bytes.end(), there);
}

// The size of what sealing image into stub makes, when file starts with
// it (file is that and no more when the size is file's); else 0. Compared
// piece by piece: image may be file's own bytes, of up to 2 GiB.
size_t sealed_start(std::span<const uint8_t> file, std::span<const uint8_t> stub, std::span<const uint8_t> image)
{
    try {
        PatchedAround made = patch_stub_around(stub, image.size());
        size_t after_at = made.before.size() + image.size();
        size_t size = after_at + made.after.size();
        const StubKind* kind = stub_kind_of(stub);
        if (kind != nullptr && kind->file_checksum != nullptr) {
            // The checksum that sealing writes last, computed over the
            // file's own bytes as far as seal would have made it.
            std::optional<FileChecksum> sum =
                size <= file.size() ? kind->file_checksum(file.first(size)) : std::nullopt;
            if (!sum || sum->at > made.before.size() || made.before.size() - sum->at < 4) {
                return 0;
            }
            write_le(made.before, sum->at, 4, sum->value);
        }
        bool same = holds_at(file, 0, made.before) && holds_at(file, made.before.size(), image) &&
                    holds_at(file, after_at, made.after);
        return same ? size : 0;
    } catch (const SealError&) {
        return 0;
    }
}

// The current stubs of known, those it reads each read once: the one at a
// kind's place, or all of them, in the order of stub_kinds.
class CurrentStubs {
public:
    explicit CurrentStubs(const KnownStubs& known) : known_(known), read_(stub_kinds.size()) {}

    const std::vector<uint8_t>* at_place_of(const StubKind& kind)
    {
        Place& place = read_[static_cast<size_t>(&kind - stub_kinds.data())];
        if (!place.tried) {
            place.stub = known_.read_current(kind);
            place.tried = true;
        }
        return place.stub ? &*place.stub : nullptr;
    }

    std::vector<std::span<const uint8_t>> every()
    {
        std::vector<std::span<const uint8_t>> stubs(known_.current.begin(), known_.current.end());
        if (known_.read_current) {
            for (const StubKind& kind : stub_kinds) {
                if (const std::vector<uint8_t>* stub = at_place_of(kind)) {
                    stubs.push_back(*stub);
                }
            }
        }
        return stubs;
    }

private:
    struct Place {
        bool tried = false;
        std::optional<std::vector<uint8_t>> stub;
    };
    const KnownStubs& known_;
    std::vector<Place> read_;
};

// What a file that starts with sealed bytes of a stub is; earlier is the
// record of an earlier release's stub.
ProgramMatch match_of(std::span<const uint8_t> file, size_t sealed, const StubRecord* earlier)
{
    if (sealed == file.size()) {
        return {true, earlier == nullptr ? nullptr : earlier->made_by, 0, earlier};
    }
    return {false, nullptr, sealed};
}

} // namespace

std::vector<uint8_t> program_part(std::span<const uint8_t> file, size_t area)
{
    size_t end = std::min(file.size(), area + payload_signature_size);
    std::vector<uint8_t> part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(end));
    clear_fields(part, patched_fields(file, area, area));
    return part;
}

StubRecord stub_record(std::span<const uint8_t> stub, const Sha256& part_digest, const char* made_by)
{
    const StubKind& kind = sealing_kind_of(stub);
    StubRecord record{};
    record.target = kind.target;
    record.made_by = made_by;
    record.part_digest = part_digest;
    record.member_path_check = member_path_is_safe;
    record.size_bytes = kind.size_bytes;
    if (kind.record_values != nullptr) {
        kind.record_values(stub, record);
    }
    return record;
}

namespace {

// What the first of stubs whose program part is part's makes of file with
// image, if any of them starts it.
std::optional<ProgramMatch> match_current(std::span<const uint8_t> file, size_t area, std::span<const uint8_t> image,
                                          std::span<const std::span<const uint8_t>> stubs)
{
    for (std::span<const uint8_t> stub : stubs) {
        // A stub's part ends with its whole signature: one whose area lies
        // elsewhere has a part of another length.
        std::optional<size_t> stub_area = area_of_stub(stub);
        if (!stub_area || !same_program_parts(file, area, stub, *stub_area)) {
            continue;
        }
        if (size_t sealed = sealed_start(file, stub, image); sealed != 0) {
            return match_of(file, sealed, nullptr);
        }
    }
    return std::nullopt;
}

} // namespace

ProgramMatch match_program(std::span<const uint8_t> file, size_t area, std::span<const uint8_t> image,
                           const KnownStubs& known, const PartDigest& part_digest)
{
    CurrentStubs current(known);
    const StubKind* kind = stub_kind_of(file);
    if (known.read_current && kind != nullptr) {
        if (const std::vector<uint8_t>* own = current.at_place_of(*kind)) {
            const std::span<const uint8_t> first[] = {*own};
            std::optional<ProgramMatch> match = match_current(file, area, image, first);
            if (match && match->made_by_seal) {
                return *match;
            }
        }
    }
    if (std::optional<ProgramMatch> match = match_current(file, area, image, current.every())) {
        return *match;
    }
    if (file.size() < area + payload_signature_size) {
        return {false, nullptr};
    }
    // Earlier releases read no image past the area's built room.
    if (image.size() > payload_capacity) {
        return {false, nullptr};
    }
    // Digested only for a record of the file's kind: most files are a
    // current stub's, or of no earlier stub's kind.
    std::vector<uint8_t> part; // copied only to be digested
    std::optional<Sha256> digest;
    bool asked = false;
    for (const StubRecord& record : known.earlier) {
        if (kind == nullptr || kind->target != std::string_view(record.target)) {
            continue;
        }
        if (!asked) {
            part = program_part(file, area);
            digest = part_digest.of(part);
            asked = true;
        }
        if (!digest || record.part_digest != *digest) {
            continue;
        }
        std::vector<uint8_t> stub = kind->rebuilt_stub(part, record);
        if (size_t sealed = stub.empty() ? 0 : sealed_start(file, stub, image); sealed != 0) {
            return match_of(file, sealed, &record);
        }
    }
    return {false, nullptr};
}

bool is_cut_stub(std::span<const uint8_t> file, const KnownStubs& known)
{
    if (file.size() < cut_stub_minimum) {
        return false;
    }
    CurrentStubs current(known);
    for (std::span<const uint8_t> stub : current.every()) {
        std::optional<size_t> found = area_of_stub(stub);
        if (!found) {
            continue;
        }
        size_t area = *found;
        // Past the area's head come the image's bytes, which are anyone's.
        size_t compared = std::min(file.size(), area + area_head);
        if (stub.size() < compared) {
            continue;
        }
        std::vector<uint8_t> theirs(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(compared));
        std::vector<uint8_t> ours(stub.begin(), stub.begin() + static_cast<std::ptrdiff_t>(compared));
        std::vector<SealedField> fields = patched_fields(stub, area, area);
        fields.push_back({area + payload_signature_size, 4}); // the image's length
        clear_fields(theirs, fields);
        clear_fields(ours, fields);
        if (theirs == ours) {
            return true;
        }
    }
    return false;
}
