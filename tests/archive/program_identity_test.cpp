// Whether a file's program is one of seal's stubs: self-extractors made by
// this seal's stubs and by an earlier release's open, any change to the
// program refuses the file, and a self-extractor cut short is told as such.
#include "archive/program_identity.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "archive/cipher.h"
#include "archive/little_endian.h"
#include "archive/reader.h"
#include "archive/sha256.h"
#include "archive/stub.h"
#include "extractor/payload.h"
#include "tests/extractor/archive_image.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string keyword = "fixture";

Bytes image_of(const std::string& name, const std::string& data)
{
    std::string plain = unseal_test::archive({unseal_test::stored(name, data)});
    Bytes image(plain.begin(), plain.end());
    encipher_image(image, keyword);
    return image;
}

// The stubs of this build, of each target there is.
std::vector<Bytes> current_stubs()
{
    std::vector<Bytes> stubs = {read_file(UNSEAL_PATH)};
    if (std::string(DOS_UNSEAL_PATH) != "") {
        stubs.push_back(read_file(DOS_UNSEAL_PATH));
    }
    if (std::string(WINDOWS_UNSEAL_PATH) != "") {
        stubs.push_back(read_file(WINDOWS_UNSEAL_PATH));
    }
    return stubs;
}

std::optional<Sha256> digest_of(const Bytes& file)
{
    std::optional<Bytes> part = program_part_to_digest(file);
    return part ? std::optional<Sha256>(sha256(*part)) : std::nullopt;
}

// What the reader makes of file: "seal" (this release's stub), the earlier
// release's name, or the failure's message.
std::string verdict(const Bytes& file, const KnownStubs& known)
{
    try {
        LocatedImage located = locate_sealed_image(file, known, digest_of(file), false);
        return located.made_by == nullptr ? "seal" : located.made_by;
    } catch (const ArchiveError& error) {
        // A cut file's failure is its own, which the page turns into "download it again".
        const bool cut = std::string_view(error.what()).find("cut short") != std::string_view::npos;
        EXPECT_EQ(cut, error.failure == ArchiveFailure::cut_short) << error.what();
        return error.what();
    }
}

size_t area_of(const Bytes& file)
{
    return find_payload_area(file);
}

void put_word(Bytes& file, size_t at, uint32_t value)
{
    file[at] = static_cast<uint8_t>(value);
    file[at + 1] = static_cast<uint8_t>(value >> 8);
}

TEST(ProgramIdentity, EarlierReleasesSelfExtractorsStillOpen)
{
    KnownStubs known{current_stubs(), earlier_stubs};
    for (const char* name : {"linux-1.0.sfx", "DOS-1.0.EXE"}) {
        Bytes file = read_file(std::string(FIXTURES) + "/" + name);
        std::string found = verdict(file, known);
        EXPECT_TRUE(found == "1.0" || found == "seal") << name << ": " << found;
        LocatedImage located = locate_sealed_image(file, known, digest_of(file), false);
        std::vector<MemberEntry> members = read_archive(located.enciphered, keyword, located.kind, ReadDepth::data);
        ASSERT_EQ(members.size(), 1U) << name;
        EXPECT_EQ(members[0].name, "HELLO.TXT");
        EXPECT_EQ(std::string(members[0].data.begin(), members[0].data.end()), "made by seal 1.0\r\n");
        // Release 1.0's DOS unseal reads no image past 64 KiB: one made
        // with its program part is no self-extractor of seal's.
        if (stub_kind_of(file) == stub_kind_for(ArchiveKind::dos_self_extractor)) {
            Bytes large = patch_stub(file, image_of("LARGE.TXT", std::string(100000, 'l')));
            EXPECT_TRUE(verdict(large, known).starts_with("not a self-extractor made by seal")) << name;
        }
        // Without the records, only an unchanged stub would know it.
        file[area_of(file) - 1] ^= 1;
        EXPECT_NE(verdict(file, known), found) << name;
    }
}

// The stub that a Linux self-extractor was made from, as far as sealing
// goes: the file part of the segment that ends with its image widened again
// to the area's whole room (an earlier release's stub is kept only so).
Bytes uncut_linux_stub(const Bytes& sealed)
{
    Bytes stub = sealed;
    size_t area = area_of(stub);
    uint64_t image_end = area + sizeof(PayloadArea) - payload_capacity + read_le(stub, area + 16, 4);
    uint64_t area_end = area + sizeof(PayloadArea);
    for (uint64_t index = 0; index < read_le(stub, 0x38, 2); ++index) {
        size_t header = static_cast<size_t>(read_le(stub, 0x20, 8) + 56 * index);
        uint64_t offset = read_le(stub, header + 8, 8);
        if (read_le(stub, header, 4) == 1 && offset + read_le(stub, header + 32, 8) == image_end) {
            write_le(stub, header + 32, 8, area_end - offset);
        }
    }
    stub.resize(area_end, 0);
    return stub;
}

// A file made by an earlier release's stub is read as seal and the page
// read it: a name that release's unseal takes otherwise than this one's
// (1.0 passed a middle ". " or empty part) makes it ambiguous; a name both
// refuse, or both create, is listed as either says.
TEST(ProgramIdentity, AnEarlierReleasesFileIsReadByItsNameCheck)
{
    KnownStubs known{current_stubs(), earlier_stubs};
    struct Case {
        std::string what;
        Bytes program;
        std::vector<std::string> names;
        std::vector<bool> created; // empty: refused as ambiguous
    };
    const Bytes linux_1_0 = uncut_linux_stub(read_file(std::string(FIXTURES) + "/linux-1.0.sfx"));
    const Bytes dos_1_0 = read_file(std::string(FIXTURES) + "/DOS-1.0.EXE");
    const Bytes current = read_file(UNSEAL_PATH);
    const std::vector<Case> cases = {
        {"1.0: one file twice, through '. '", linux_1_0, {". \\x.txt", ". \\x.txt"}, {}},
        {"1.0: a '. ' directory", linux_1_0, {". \\x.txt"}, {}},
        {"1.0: a ' .' directory deeper", linux_1_0, {"a\\ .\\x.txt"}, {}},
        {"1.0: a '.' directory", linux_1_0, {"a/./x.txt"}, {}},
        {"1.0: an empty part", linux_1_0, {"a\\\\x.txt"}, {}},
        {"1.0: names both take alike",
         linux_1_0,
         {"a\\x.txt", "..\\x.txt", "a\\. ", "b\\", "x.txt"},
         {true, false, false, false, true}},
        {"1.0 DOS: DOS refuses them all",
         dos_1_0,
         {". \\X.TXT", "A\\.\\X.TXT", "A\\\\X.TXT", "A\\X.TXT"},
         {false, false, false, true}},
        {"this release: not created", current, {". \\x.txt", ". \\x.txt", "a\\x.txt"}, {false, false, true}},
    };
    for (const Case& entry : cases) {
        std::vector<unseal_test::TestMember> members;
        for (const std::string& name : entry.names) {
            members.push_back(unseal_test::stored(name, "data of " + name));
        }
        std::string plain = unseal_test::archive(members);
        Bytes image(plain.begin(), plain.end());
        encipher_image(image, keyword);
        Bytes file = patch_stub(entry.program, image);
        LocatedImage located = locate_sealed_image(file, known, digest_of(file), false);
        ReadLimits limits;
        limits.earlier_stub = located.earlier_stub;
        try {
            std::vector<MemberEntry> read =
                read_archive(located.enciphered, keyword, located.kind, ReadDepth::headers, limits);
            EXPECT_EQ(read.size(), entry.created.size()) << entry.what;
            for (size_t index = 0; index < std::min(read.size(), entry.created.size()); ++index) {
                EXPECT_EQ(read[index].name_is_safe(), entry.created[index]) << entry.what << ": " << index;
            }
        } catch (const ArchiveError& error) {
            EXPECT_TRUE(entry.created.empty()) << entry.what << ": " << error.what();
            EXPECT_EQ(error.failure, ArchiveFailure::ambiguous) << entry.what;
            EXPECT_NE(std::string(error.what()).find("release 1.0's unseal, which made this file"),
                      std::string::npos)
                << error.what();
        }
    }
}

// A member's sizes are listed as the unseal that runs the file reads them:
// this release's Linux one all four bytes, UNSEAL.EXE and release 1.0's
// stubs three. A 300-byte stored member whose fourth size bytes say 0x7F
// is 300 bytes to those, more than the image holds to the Linux one; a
// bare image does not say which unseal runs it, so it is ambiguous.
TEST(ProgramIdentity, SizesAreReadAsTheUnsealThatRunsTheFileReadsThem)
{
    KnownStubs known{current_stubs(), earlier_stubs};
    struct Program {
        const char* what;
        Bytes stub; // empty: a bare image
    };
    std::vector<Program> programs = {
        {"1.0 Linux", uncut_linux_stub(read_file(std::string(FIXTURES) + "/linux-1.0.sfx"))},
        {"1.0 DOS", read_file(std::string(FIXTURES) + "/DOS-1.0.EXE")},
        {"this release's Linux", read_file(UNSEAL_PATH)},
        {"a bare image", {}},
    };
    if (std::string(DOS_UNSEAL_PATH) != "") {
        programs.push_back({"this release's DOS", read_file(DOS_UNSEAL_PATH)});
    }
    for (uint8_t fourth : {uint8_t{0}, uint8_t{0x7F}}) {
        for (const Program& program : programs) {
            unseal_test::TestMember member = unseal_test::stored("Q.BIN", std::string(300, 'q'));
            member.fourth_size_byte = fourth;
            std::string plain = unseal_test::archive({member});
            Bytes image(plain.begin(), plain.end());
            encipher_image(image, keyword);
            Bytes file = program.stub.empty() ? image : patch_stub(program.stub, image);
            std::string read;
            try {
                LocatedImage located = locate_sealed_image(file, known, digest_of(file), false);
                ReadLimits limits;
                limits.earlier_stub = located.earlier_stub;
                limits.size_bytes = size_bytes_of(located);
                std::vector<MemberEntry> members =
                    read_archive(located.enciphered, keyword, located.kind, ReadDepth::headers, limits);
                read = std::to_string(members.at(0).unpacked_size);
            } catch (const ArchiveError& error) {
                read = error.failure == ArchiveFailure::ambiguous ? "ambiguous"
                       : error.failure == ArchiveFailure::damaged ? "damaged"
                                                                  : error.what();
            }
            const bool linux_now = std::string(program.what) == "this release's Linux";
            const std::string expected = fourth == 0 ? "300"
                                         : linux_now ? "damaged"
                                         : program.stub.empty() ? "ambiguous"
                                                                : "300";
            EXPECT_EQ(read, expected) << program.what << ", fourth byte " << int{fourth};
        }
    }
}

// A stub known only by its record seals exactly as the stub itself: the
// record of each current stub recognises what that stub makes.
TEST(ProgramIdentity, ARecordKnowsWhatItsStubMakes)
{
    for (const Bytes& stub : current_stubs()) {
        if (stub_kind_of(stub)->kind == ArchiveKind::windows_self_extractor) {
            // Its program goes on after the record, past the program part:
            // no record rebuilds it (pe_stub.h).
            StubRecord record = stub_record(stub, sha256(program_part(stub, area_of(stub))), "test");
            EXPECT_EQ(verdict(patch_stub(stub, image_of("A.TXT", "a")), KnownStubs{{}, {&record, 1}})
                          .find("not a self-extractor made by seal"),
                      0U);
            continue;
        }
        StubRecord record = stub_record(stub, sha256(program_part(stub, area_of(stub))), "test");
        KnownStubs by_record{{}, std::span<const StubRecord>(&record, 1)};
        for (size_t size : {size_t{1}, size_t{300}, size_t{5000}}) {
            Bytes made = patch_stub(stub, image_of("A.TXT", std::string(size, 'a')));
            EXPECT_EQ(verdict(made, by_record), "test") << size;
            EXPECT_EQ(verdict(made, KnownStubs{{stub}, {}}), "seal") << size;
            // Without the digest, the record cannot be found.
            LocatedImage located = locate_image(made);
            EXPECT_FALSE(match_program(made, located.area, located.enciphered, by_record, std::nullopt).made_by_seal);
        }
    }
}

int digests_taken = 0;

Sha256 counted_sha256(std::span<const uint8_t> part)
{
    ++digests_taken;
    return sha256(part);
}

// A program part is digested only when the file may be an earlier stub's:
// not for a file a current stub made, nor for one of a kind no record has;
// once for one of a record's kind, which is then judged as with the digest
// given: an earlier release's file opens, one changed by a byte does not.
TEST(ProgramIdentity, APartIsDigestedOnlyWhenAnEarlierStubMayBeIts)
{
    KnownStubs known{current_stubs(), earlier_stubs};
    struct Case {
        std::string what;
        Bytes file;
        bool opens;
        int digests; // taken by the lazy routine
    };
    Bytes image = image_of("A.TXT", "a");
    std::vector<Case> cases;
    for (const Bytes& stub : current_stubs()) {
        std::string target = stub_kind_of(stub)->target;
        Bytes made = patch_stub(stub, image);
        cases.push_back({target + ": this release's", made, true, 0});
        // Changed in its code: no current stub's, so a record of its kind
        // is tried; Windows has none.
        Bytes changed = made;
        changed[area_of(made) - 40] ^= 1;
        cases.push_back({target + ": changed", changed, false, target == "windows" ? 0 : 1});
        // A byte more before its area: a part no current stub's is as long as.
        Bytes longer = made;
        longer.insert(longer.begin() + static_cast<std::ptrdiff_t>(area_of(made)), uint8_t{0});
        cases.push_back({target + ": a byte longer", longer, false, target == "windows" ? 0 : 1});
    }
    for (const char* name : {"linux-1.0.sfx", "DOS-1.0.EXE"}) {
        Bytes file = read_file(std::string(FIXTURES) + "/" + name);
        bool current = verdict(file, KnownStubs{current_stubs(), {}}) == "seal";
        cases.push_back({name, file, true, current ? 0 : 1});
        // One bit off in the last byte of its program part, or one more
        // byte of program before its area: as long again, or longer.
        Bytes near = file;
        near[area_of(file) - 1] ^= 1;
        cases.push_back({std::string(name) + ", a bit changed", near, false, 1});
        Bytes longer = file;
        longer.insert(longer.begin() + static_cast<std::ptrdiff_t>(area_of(file)), uint8_t{0});
        cases.push_back({std::string(name) + ", a byte longer", longer, false, 1});
    }
    // No kind of stub's: no record of its kind.
    std::string script = "#!/bin/sh\necho owned\n";
    Bytes shell(script.begin(), script.end());
    Bytes sealed_shell = patch_stub(read_file(UNSEAL_PATH), image);
    shell.insert(shell.end(), sealed_shell.begin() + static_cast<std::ptrdiff_t>(area_of(sealed_shell)),
                 sealed_shell.end());
    cases.push_back({"a shell script", shell, false, 0});

    for (const Case& entry : cases) {
        digests_taken = 0;
        std::string lazy;
        try {
            LocatedImage located = locate_sealed_image(entry.file, known, PartDigest(counted_sha256), false);
            lazy = located.made_by == nullptr ? "seal" : located.made_by;
        } catch (const ArchiveError& error) {
            lazy = error.what();
        }
        EXPECT_EQ(digests_taken, entry.digests) << entry.what;
        EXPECT_EQ(lazy, verdict(entry.file, known)) << entry.what;
        const bool opened = lazy == "seal" || lazy == "1.0";
        EXPECT_EQ(opened, entry.opens) << entry.what << ": " << lazy;
        EXPECT_TRUE(opened || lazy.starts_with("not a self-extractor made by seal")) << entry.what << ": " << lazy;
    }
}

// The comparison goes piece by piece, without a second copy of the file:
// what patch_stub_around leaves out is exactly the image (and a file
// checksum, which it leaves zero), for images within
// the area's room, filling it and past it; and the image taken out of the
// file's own bytes is the one a copy gives.
TEST(ProgramIdentity, AStubIsComparedPieceByPiece)
{
    KnownStubs known{current_stubs(), earlier_stubs};
    for (const Bytes& stub : current_stubs()) {
        for (size_t size : {size_t{1}, size_t{5000}, size_t{payload_capacity}, size_t{payload_capacity} + 1,
                            size_t{300000}}) {
            Bytes image = image_of("A.TXT", std::string(size, 'a'));
            Bytes made = patch_stub(stub, image);
            PatchedAround around = patch_stub_around(stub, image.size());
            Bytes joined = around.before;
            joined.insert(joined.end(), image.begin(), image.end());
            joined.insert(joined.end(), around.after.begin(), around.after.end());
            // But for a file checksum, which is left zero, and written last.
            Bytes unsummed = made;
            if (const StubKind* kind = stub_kind_of(stub); kind->file_checksum != nullptr) {
                std::optional<FileChecksum> sum = kind->file_checksum(made);
                ASSERT_TRUE(sum.has_value());
                EXPECT_EQ(read_le(made, sum->at, 4), sum->value) << size;
                write_le(unsummed, sum->at, 4, 0);
            }
            EXPECT_EQ(joined, unsummed) << size;

            LocatedImage copy = locate_sealed_image(std::span<const uint8_t>(made), known, digest_of(made), false);
            Bytes file = made;
            LocatedImage taken = locate_sealed_image(std::move(file), known, digest_of(made), false);
            EXPECT_EQ(taken.enciphered, image) << size;
            EXPECT_EQ(copy.enciphered, image) << size;
            EXPECT_EQ(taken.kind, copy.kind) << size;
            EXPECT_EQ(taken.area, copy.area) << size;
        }
    }
}

// Every way of changing what runs, while the payload area still reads.
TEST(ProgramIdentity, AnyOtherProgramIsRefused)
{
    KnownStubs known{current_stubs(), earlier_stubs};
    Bytes image = image_of("README.TXT", "harmless\r\n");
    Bytes decoy_image = image_of("DECOY.TXT", "decoy\r\n");
    Bytes decoy_area(payload_signature, payload_signature + payload_signature_size);
    for (int index = 0; index < 4; ++index) {
        decoy_area.push_back(static_cast<uint8_t>(decoy_image.size() >> (8 * index)));
    }
    decoy_area.insert(decoy_area.end(), decoy_image.begin(), decoy_image.end());

    struct Case {
        std::string what;
        Bytes file;
    };
    std::vector<Case> cases;
    std::string script = "#!/bin/sh\necho owned\nexit 0\n";
    Bytes shell(script.begin(), script.end());
    shell.insert(shell.end(), decoy_area.begin(), decoy_area.end());
    cases.push_back({"a shell script", shell});
    for (const Bytes& stub : current_stubs()) {
        bool dos = stub_kind_of(stub) == stub_kind_for(ArchiveKind::dos_self_extractor);
        std::string target = dos ? "DOS: " : "Linux: ";
        Bytes made = patch_stub(stub, image);
        size_t area = area_of(made);
        EXPECT_EQ(verdict(made, known), "seal") << target;

        Bytes code = made;
        code[dos ? 512 + 3 : 0x1000 + 7] ^= 0x5A; // near the entry, in the first bytes of code
        cases.push_back({target + "changed code", code});
        Bytes data = made;
        data[area - 40] ^= 1;
        cases.push_back({target + "changed data", data});
        // Bytes after what seal made: not vouched for either, but told as
        // such, since running the file ignores them.
        for (size_t more : {size_t{1}, size_t{5000}}) {
            Bytes longer = made;
            longer.resize(made.size() + more, 0x5A);
            const std::string found = verdict(longer, known);
            const std::string told = "its first " + std::to_string(made.size()) +
                                     " bytes are a self-extractor made by seal, but " + std::to_string(more) +
                                     (more == 1 ? " more byte follows" : " more bytes follow");
            EXPECT_NE(found.find(told), std::string::npos) << target << found;
            try {
                locate_sealed_image(longer, known, digest_of(longer), false);
            } catch (const ArchiveError& error) {
                EXPECT_EQ(error.failure, ArchiveFailure::appended) << target;
            }
            EXPECT_TRUE(locate_sealed_image(longer, known, digest_of(longer), true).foreign_program) << target;
        }

        // The real area's signature broken, a decoy appended, and the sizes
        // that say what is loaded stretched over it.
        Bytes stretched = made;
        stretched[area] ^= 0xFF;
        stretched.insert(stretched.end(), decoy_area.begin(), decoy_area.end());
        if (dos) {
            put_word(stretched, 2, static_cast<uint32_t>(stretched.size() % 512));
            put_word(stretched, 4, static_cast<uint32_t>((stretched.size() + 511) / 512));
        } else {
            // The file size of the segment that holds the area.
            for (size_t header = 64; header < 64 + 56 * size_t{stretched[0x38]}; header += 56) {
                uint64_t offset = 0;
                uint64_t size = 0;
                for (int byte = 7; byte >= 0; --byte) {
                    offset = offset << 8 | stretched[header + 8 + static_cast<size_t>(byte)];
                    size = size << 8 | stretched[header + 32 + static_cast<size_t>(byte)];
                }
                if (stretched[header] != 1 || offset > area || offset + size <= area) {
                    continue;
                }
                for (size_t field : {header + 32, header + 40}) { // file and memory size
                    for (int byte = 0; byte < 8; ++byte) {
                        stretched[field + static_cast<size_t>(byte)] =
                            static_cast<uint8_t>((stretched.size() - offset) >> (8 * byte));
                    }
                }
            }
        }
        cases.push_back({target + "a stretched decoy", stretched});

        if (dos) {
            // The header widened by a paragraph for two relocations into
            // the area, the code untouched: DOS would add the load segment
            // to words of the image before unseal runs.
            Bytes relocated(made.begin(), made.begin() + 32);
            relocated.resize(48, 0);
            relocated.insert(relocated.end(), made.begin() + 32, made.end());
            uint32_t size = static_cast<uint32_t>(relocated.size());
            put_word(relocated, 2, size % 512);
            put_word(relocated, 4, (size + 511) / 512);
            put_word(relocated, 6, 2);
            put_word(relocated, 8, 3);
            put_word(relocated, 24, 28);
            uint32_t target_word = static_cast<uint32_t>(area) + 16 + 20 - 48;
            for (uint32_t entry = 0; entry < 2; ++entry) {
                put_word(relocated, 28 + 4 * entry, (target_word + 2 * entry) % 16);
                put_word(relocated, 30 + 4 * entry, (target_word + 2 * entry) / 16);
            }
            cases.push_back({target + "relocations into the area", relocated});
        }
    }
    for (const Case& entry : cases) {
        std::string found = verdict(entry.file, known);
        EXPECT_NE(found.find("not a self-extractor made by seal"), std::string::npos) << entry.what << ": " << found;
        // Asked for anyway, its image is read as a foreign program's, unless
        // its area is not even where an unseal would read one.
        try {
            LocatedImage anyway = locate_sealed_image(entry.file, known, digest_of(entry.file), true);
            EXPECT_TRUE(anyway.foreign_program) << entry.what;
        } catch (const ArchiveError& error) {
            EXPECT_EQ(error.failure, ArchiveFailure::not_archive) << entry.what << ": " << error.what();
        }
    }
}

TEST(ProgramIdentity, ASelfExtractorCutShortIsToldAsSuch)
{
    KnownStubs known{current_stubs(), earlier_stubs};
    for (const Bytes& stub : current_stubs()) {
        Bytes made = patch_stub(stub, image_of("A.TXT", std::string(3000, 'x')));
        size_t area = area_of(made);
        for (size_t size : {size_t{64}, size_t{300}, size_t{5000}, area, area + 10, area + 100, made.size() - 1}) {
            Bytes cut(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(size));
            std::string found = verdict(cut, known);
            EXPECT_NE(found.find("self-extractor made by seal, cut short"), std::string::npos)
                << stub_kind_of(stub)->target << " at " << size << ": " << found;
        }
        // Too little to tell, and a cut file whose code was changed.
        Bytes tiny(made.begin(), made.begin() + 40);
        EXPECT_EQ(verdict(tiny, known).find("cut short"), std::string::npos);
        Bytes changed(made.begin(), made.begin() + 5000);
        changed[4000] ^= 1;
        EXPECT_EQ(verdict(changed, known).find("made by seal, cut short"), std::string::npos);
    }
}

// Stubs read from their places, as seal reads its own: a file is compared
// first with the stub at its kind's place, and the others are read only
// when that one did not make it as it is. Each file is judged as with all
// the same stubs at once, wherever they lie.
TEST(ProgramIdentity, OwnStubsAreReadWhereTheFileMayBeTheirs)
{
    const Bytes linux_stub = read_file(UNSEAL_PATH);
    const Bytes image = image_of("A.TXT", "lazily\n");
    const Bytes made = patch_stub(linux_stub, image);
    const std::vector<Bytes> stubs = current_stubs();
    const std::vector<Bytes> others(stubs.begin() + 1, stubs.end());
    using Places = std::vector<std::pair<std::string, Bytes>>; // by target; a place not named has none
    Places own_places = {{"linux", linux_stub}};
    for (const Bytes& stub : others) {
        own_places.push_back({stub_kind_of(stub)->target, stub});
    }
    const std::string every_place = target_words(",");
    struct Case {
        std::string what;
        Bytes file;
        Places places;
        bool opens;
        std::string read; // the places read, in order
    };
    std::vector<Case> cases = {
        {"each stub at its place", made, own_places, true, "linux"},
        {"its stub at the DOS place", made, {{"dos", linux_stub}}, true, every_place},
        {"another kind's stub at its place", made, {{"linux", others.empty() ? Bytes{} : others.back()}, {"windows", linux_stub}},
         true, every_place},
    };
    Bytes appended = made;
    appended.push_back(0);
    cases.push_back({"a byte appended", appended, own_places, false, every_place});
    Bytes cut(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(area_of(made) - 100));
    cases.push_back({"cut short before its area", cut, own_places, false, every_place});
    // As long as the Linux self-extractor, with its first bytes a DOS
    // program's: the DOS place's stub is read first, and it did not make it.
    Bytes other_kind = made;
    other_kind[0] = 'M';
    other_kind[1] = 'Z';
    cases.push_back({"of another kind, as long", other_kind, own_places, false, "dos,linux,windows"});
    for (const Bytes& stub : others) {
        std::string target = stub_kind_of(stub)->target;
        cases.push_back({target + ": each stub at its place", patch_stub(stub, image), own_places, true, target});
    }

    for (const Case& entry : cases) {
        std::string read;
        KnownStubs lazy;
        lazy.read_current = [&](const StubKind& place) -> std::optional<Bytes> {
            read += (read.empty() ? "" : ",") + std::string(place.target);
            for (const auto& [target, stub] : entry.places) {
                if (target == place.target && !stub.empty()) {
                    return stub;
                }
            }
            return std::nullopt;
        };
        // All the same stubs at once, in the order of their places.
        KnownStubs whole;
        for (const StubKind& kind : stub_kinds) {
            for (const auto& [target, stub] : entry.places) {
                if (target == kind.target && !stub.empty()) {
                    whole.current.push_back(stub);
                }
            }
        }
        std::string found = verdict(entry.file, lazy);
        EXPECT_EQ(found, verdict(entry.file, whole)) << entry.what;
        EXPECT_EQ(found == "seal", entry.opens) << entry.what << ": " << found;
        EXPECT_EQ(read, entry.read) << entry.what;
    }
}

} // namespace
