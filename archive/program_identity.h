// Whether a self-extractor's program is one of seal's own stubs. A file
// that carries a payload area tells nothing by its image about what running
// it does: any program can hold an area. So seal and the page vouch for a
// listing only when the file is exactly what sealing its image into one of
// seal's stubs makes, byte for byte.
//
// The stubs this seal makes with are compared whole. A stub of an earlier
// version is known by the SHA-256 digest of its program part (below) and
// the few values that sealing changes, so that its self-extractors keep
// opening after the stubs change, without carrying the old programs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "archive/stub_kind.h"

using Sha256 = std::array<uint8_t, 32>;

// The check by which a release's unseal creates a member's file or passes
// it over: member_path_is_safe as that release had it.
using MemberPathCheck = bool (*)(const char* path);

// A stub known by its digest, and the values of the fields that sealing
// rewrites that its kind keeps (a DOS stub's load image end and allocation;
// a Linux stub's can be told from its program part alone).
struct StubRecord {
    const char* target; // its kind's (stub_kind.h)
    const char* made_by; // the release whose stub it is, for messages: "1.0"
    Sha256 part_digest;
    uint32_t load_end;
    uint16_t min_extra_paragraphs;
    uint16_t max_extra_paragraphs;
    MemberPathCheck member_path_check; // its unseal's, never a later one's
    SizeBytes size_bytes;              // of a header's sizes, its unseal's
};

// The stubs of earlier releases (earlier_stubs.cpp).
extern const std::span<const StubRecord> earlier_stubs;

// The program part of a stub or of a self-extractor whose payload area's
// signature starts at area: its bytes up to the end of the signature, with
// the fields that sealing writes set to zero, as its kind says. Every self-extractor made from one stub has
// the same program part.
std::vector<uint8_t> program_part(std::span<const uint8_t> file, size_t area);

// The record of a whole stub, with the digest of its program part and
// this release's path check.
StubRecord stub_record(std::span<const uint8_t> stub, const Sha256& part_digest, const char* made_by);

// The stubs a reader compares with: the ones this program makes with (each
// of either target, possibly none), and the earlier ones by their records.
//
// A caller that reads its own stubs from files gives read_current instead
// of current: it reads the stub that lies where a kind's stub does, nothing
// where none does. A file is then compared first with the stub at its own
// kind's place, which made it if this program did; the stubs at the other
// places are read only when that one did not make the file as it is, so a
// stub lying at another kind's place is still found, and a file is judged
// on the same stubs as when all are read at once.
struct KnownStubs {
    KnownStubs() = default;
    KnownStubs(std::vector<std::vector<uint8_t>> given, std::span<const StubRecord> records)
        : current(std::move(given)), earlier(records)
    {
    }
    std::vector<std::vector<uint8_t>> current;
    std::span<const StubRecord> earlier;
    std::function<std::optional<std::vector<uint8_t>>(const StubKind& place)> read_current;
};

// The SHA-256 of a file's program part, as the caller can have it: given,
// computed already (the page has the browser compute it), or computed by a
// routine once it is wanted, which is only for a file that no current stub
// made and that is of the kind of an earlier release's stub; or neither.
class PartDigest {
public:
    using Compute = Sha256 (*)(std::span<const uint8_t> part);
    PartDigest(std::nullopt_t) {}
    PartDigest(const std::optional<Sha256>& given) : given_(given) {}
    explicit PartDigest(Compute compute) : compute_(compute) {}
    std::optional<Sha256> of(std::span<const uint8_t> part) const
    {
        return compute_ != nullptr ? std::optional<Sha256>(compute_(part)) : given_;
    }

private:
    std::optional<Sha256> given_;
    Compute compute_ = nullptr;
};

// What made a file with a payload area at area holding image.
struct ProgramMatch {
    bool made_by_seal;
    const char* made_by;  // nullptr for a current stub, else the earlier release
    // When the file is not made by seal but starts with what sealing its
    // image into a known stub makes, followed by more bytes: that start's
    // size. Running the file ignores what follows its program.
    size_t sealed_size = 0;
    const StubRecord* earlier = nullptr; // the earlier release's record, when made_by is one
};

// Compares file with each known stub sealed with image. part_digest gives
// the SHA-256 of program_part(file, area), when the caller can have it; an
// earlier stub is recognised only with it. It is asked at most once.
ProgramMatch match_program(std::span<const uint8_t> file, size_t area, std::span<const uint8_t> image,
                           const KnownStubs& known, const PartDigest& part_digest);

// For a file that is too short for its program or its image: true when it
// is the start of a self-extractor made from one of the current stubs, every
// byte it has up to the image being the stub's own, but for the fields that
// sealing writes. A file of fewer than 64 bytes is not recognised.
bool is_cut_stub(std::span<const uint8_t> file, const KnownStubs& known);
