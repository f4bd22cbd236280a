// seal's reader of archives: where the image lies in a file, how a walk of
// it ends, and what the listing and the test report show.
#include "archive/reader.h"

#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/cipher.h"
#include "archive/listing.h"
#include "codec/cp932_encoder.h"
#include "extractor/payload.h"
#include "platform/shared/dos_time.h"
#include "tests/extractor/archive_image.h"
#include "tests/extractor/lh1_test_encoder.h"

using namespace unseal_test;

namespace {

const std::string keyword = "Secret-1";

std::vector<uint8_t> bytes_of(const std::string& text)
{
    return {text.begin(), text.end()};
}

std::string signature()
{
    return {reinterpret_cast<const char*>(payload_signature), payload_signature_size};
}

std::string length_field(uint32_t length)
{
    std::string field;
    for (int index = 0; index < 4; ++index) {
        field.push_back(static_cast<char>(length >> (8 * index)));
    }
    return field;
}

// A file holding a payload area: prefix, signature, the recorded length,
// then image and what follows it.
std::string with_area(const std::string& prefix, uint32_t recorded, const std::string& image,
                      const std::string& after = "")
{
    return prefix + signature() + length_field(recorded) + image + after;
}

void put_number(std::string& file, size_t at, uint64_t value, int size)
{
    for (int index = 0; index < size; ++index) {
        file[at + static_cast<size_t>(index)] = static_cast<char>(value >> (8 * index));
    }
}

// The payload area with image, cut after it or whole.
std::string area_of(const std::string& image, bool cut)
{
    std::string area = with_area("", static_cast<uint32_t>(image.size()), image);
    return cut ? area : area + std::string(payload_capacity - image.size(), '\0');
}

constexpr uint32_t read_write = 6;
constexpr uint32_t read_execute = 5;

// A 64-bit ELF file laid out as the static unseal: its header, one loadable
// segment (flags as given) whose file part starts the file and ends with the
// area, its memory the whole area and more; then after, outside it.
std::string elf_file(const std::string& filler, const std::string& image, bool cut,
                     uint32_t flags = read_write, const std::string& after = "")
{
    std::string file(64 + 56, '\0');
    file.replace(0, 6,
                 "\x7F"
                 "ELF\x02\x01");
    put_number(file, 0x20, 64, 8);
    put_number(file, 0x36, 56, 2);
    put_number(file, 0x38, 1, 2);
    size_t area_at = file.size() + filler.size();
    file += filler + area_of(image, cut);
    put_number(file, 64, 1, 4);
    put_number(file, 68, flags, 4);
    put_number(file, 96, file.size(), 8);
    put_number(file, 104, area_at + sizeof(PayloadArea) + 0x1000, 8);
    return file + after;
}

// An ELF file whose second program header, a writable loadable segment (as
// a stub's GNU_STACK header can be turned into), covers a decoy area put
// after the first segment, which ends with the area the program reads, its
// signature gone.
std::string elf_with_decoy_segment(const std::string& image, const std::string& decoy)
{
    std::string file(64 + 2 * 56, '\0');
    file.replace(0, 6,
                 "\x7F"
                 "ELF\x02\x01");
    put_number(file, 0x20, 64, 8);
    put_number(file, 0x36, 56, 2);
    put_number(file, 0x38, 2, 2);
    file += "code" + area_of(image, true);
    file[file.find(signature())] = 'x';
    const size_t decoy_at = file.size();
    file += decoy;
    const size_t offsets[2] = {0, decoy_at};
    const size_t sizes[2] = {decoy_at, decoy.size()};
    for (size_t index = 0; index < 2; ++index) {
        const size_t header = 64 + 56 * index;
        put_number(file, header, 1, 4);
        put_number(file, header + 4, read_write, 4);
        put_number(file, header + 8, offsets[index], 8);
        put_number(file, header + 32, sizes[index], 8);
        put_number(file, header + 40, sizes[index] + sizeof(PayloadArea) + 0x1000, 8);
    }
    return file;
}

// A DOS executable: a 32-byte header, filler, the area ending the load image;
// then after, which DOS does not load.
std::string mz_file(const std::string& filler, const std::string& image, bool cut,
                    const std::string& after = "")
{
    std::string file(32, '\0');
    file.replace(0, 2, "MZ");
    put_number(file, 8, 2, 2);
    file += filler + area_of(image, cut);
    put_number(file, 2, file.size() % 512, 2);
    put_number(file, 4, (file.size() + 511) / 512, 2);
    return file + after;
}

// file with its first payload signature made unrecognisable.
// A DOS program of size bytes whose header's sizes fit it.
std::string dos_program(size_t size)
{
    std::string file = "MZ" + std::string(size - 2, 'p');
    put_number(file, 2, size % 512, 2);
    put_number(file, 4, (size + 511) / 512, 2);
    put_number(file, 8, 2, 2);
    return file;
}

std::string without_signature(std::string file, size_t skip = 0)
{
    file[file.find(signature(), skip)] = 'x';
    return file;
}

struct LocateCase {
    const char* what;
    std::string file;
    std::optional<ArchiveKind> kind; // nothing: refused
    ArchiveFailure failure;
    std::string image;
};

TEST(LocateImage, FindsTheImageOrSaysWhyNot)
{
    const std::string image = "\x11\x22\x33\x44\x55";
    const std::string room(payload_capacity - image.size(), '\0');
    const std::string elf = "\x7F"
                            "ELF\x02\x01\x01";
    // A harmless image planted where the program never reads it: before its
    // own area, in the padding of an ELF file or after DOS's load image.
    const std::string decoy = area_of("harmless", true);
    const std::string padded_decoy = decoy + std::string(64, '\0');
    const LocateCase cases[] = {
        {"a Linux self-extractor, area filled to its end",
         elf_file("code", image, false, read_write, "sections"),
         ArchiveKind::linux_self_extractor,
         {},
         image},
        {"a Linux self-extractor cut after its image",
         elf_file("code", image, true),
         ArchiveKind::linux_self_extractor,
         {},
         image},
        {"a DOS self-extractor cut right after its image",
         mz_file("code", image, true),
         ArchiveKind::dos_self_extractor,
         {},
         image},
        {"a DOS unseal, area filled to its end",
         mz_file("code", image, false),
         ArchiveKind::dos_self_extractor,
         {},
         image},
        {"a decoy in an ELF file's padding", elf_file(padded_decoy, image, true), std::nullopt,
         ArchiveFailure::not_archive, ""},
        {"a decoy in the padding, the real area's signature gone",
         without_signature(elf_file(padded_decoy, image, true), 120 + 1), std::nullopt,
         ArchiveFailure::not_archive, ""},
        {"a decoy after the ELF file's segments",
         without_signature(elf_file("code", image, true, read_write, decoy)), std::nullopt,
         ArchiveFailure::not_archive, ""},
        {"a decoy in a second writable segment, the real area's signature gone",
         elf_with_decoy_segment(image, decoy), std::nullopt, ArchiveFailure::not_archive, ""},
        {"an area in a segment that cannot be written", elf_file("code", image, true, read_execute),
         std::nullopt, ArchiveFailure::not_archive, ""},
        {"an area after a segment's file part", with_area(elf + "code", 5, image, room), std::nullopt,
         ArchiveFailure::not_archive, ""},
        {"a decoy in a DOS load image", mz_file(padded_decoy, image, true), std::nullopt,
         ArchiveFailure::not_archive, ""},
        {"a decoy after the DOS load image, the real signature gone",
         without_signature(mz_file("code", image, true, decoy)), std::nullopt, ArchiveFailure::not_archive,
         ""},
        {"a decoy in another file", with_area("#!" + decoy, 5, image), std::nullopt,
         ArchiveFailure::not_archive, ""},
        {"another file with an area", with_area("#!", 5, image, "x"), ArchiveKind::self_extractor, {}, image},
        {"a bare image", image, ArchiveKind::image, {}, image},
        {"an image of the largest size",
         std::string(payload_capacity, 'i'),
         ArchiveKind::image,
         {},
         std::string(payload_capacity, 'i')},
        {"a DOS self-extractor cut inside its image", with_area("MZ", 5, image.substr(0, 4)), std::nullopt,
         ArchiveFailure::cut_short, ""},
        {"an area cut inside its length", "MZ" + signature() + "\x05\x00", std::nullopt,
         ArchiveFailure::cut_short, ""},
        {"an empty file", "", std::nullopt, ArchiveFailure::not_archive, ""},
        {"a small program without an area", elf + "pp", ArchiveKind::image_or_program, {}, elf + "pp"},
        {"a program without an area", elf + std::string(payload_capacity, 'p'), std::nullopt,
         ArchiveFailure::not_archive, ""},
        {"a DOS program without an area", dos_program(payload_capacity + 1), std::nullopt, ArchiveFailure::not_archive,
         ""},
        // Beyond a DOS image, two bytes "MZ" alone do not make a program: an
        // enciphered image starts so now and then.
        {"a large image that starts with MZ", "MZ" + std::string(payload_capacity, 'p'),
         ArchiveKind::image_or_program, {},
         "MZ" + std::string(payload_capacity, 'p')},
        {"an image larger than a DOS one", std::string(payload_capacity + 1, 'i'), ArchiveKind::image, {},
         std::string(payload_capacity + 1, 'i')},
        {"an area with no image", with_area(elf, 0, room), std::nullopt, ArchiveFailure::not_archive, ""},
        {"an area recording more than an image holds", with_area(elf, largest_image + 1, room + "xx"),
         std::nullopt, ArchiveFailure::not_archive, ""},
    };
    for (const LocateCase& c : cases) {
        std::vector<uint8_t> file = bytes_of(c.file);
        if (c.kind) {
            LocatedImage located = locate_image(file);
            EXPECT_EQ(located.kind, *c.kind) << c.what;
            EXPECT_EQ(located.enciphered, bytes_of(c.image)) << c.what;
        } else {
            try {
                locate_image(file);
                ADD_FAILURE() << c.what << ": accepted";
            } catch (const ArchiveError& error) {
                EXPECT_EQ(error.failure, c.failure) << c.what << ": " << error.what();
            }
        }
    }
}

std::vector<MemberEntry> read_plain(const std::string& plain, ReadDepth depth, ReadLimits limits = {},
                                    ArchiveKind kind = ArchiveKind::linux_self_extractor)
{
    return read_archive(bytes_of(encipher(plain, keyword)), keyword, kind, depth, limits);
}

TEST(ReadArchive, ReadsEveryMemberAtBothDepths)
{
    TestMember with_extra = stored("extra.txt", "after the header's own bytes");
    with_extra.extra = "\x01\x02";
    std::string plain = archive({stored("a.txt", "hello\r\n\x1A"), lh1_literals("sub\\b.txt", "packed bytes"),
                                 with_extra, stored("empty", "")});
    for (ReadDepth depth : {ReadDepth::headers, ReadDepth::data}) {
        std::vector<MemberEntry> members = read_plain(plain, depth);
        ASSERT_EQ(members.size(), 4U);
        EXPECT_EQ(members[0].name, "a.txt");
        EXPECT_STREQ(members[0].method, "-lh0-");
        EXPECT_TRUE(members[0].decoder->copied);
        EXPECT_EQ(members[1].name, "sub\\b.txt");
        EXPECT_STREQ(members[1].method, "-lh1-");
        EXPECT_FALSE(members[1].decoder->copied);
        EXPECT_EQ(members[1].unpacked_size, 12U);
        EXPECT_EQ(members[1].packed_size, lh1_literals("", "packed bytes").packed.size());
        EXPECT_EQ(members[2].name, "extra.txt");
        EXPECT_EQ(members[0].stamp.time, 0x6000);
        EXPECT_EQ(members[0].stamp.date, 0x5A21);
        for (const MemberEntry& member : members) {
            EXPECT_TRUE(member.name_is_safe()) << member.name;
            EXPECT_EQ(member.problem, "") << member.name;
        }
        if (depth == ReadDepth::data) {
            EXPECT_EQ(members[0].data, bytes_of("hello\r\n\x1A"));
            EXPECT_EQ(members[1].data, bytes_of("packed bytes"));
            EXPECT_EQ(members[2].data, bytes_of("after the header's own bytes"));
            EXPECT_TRUE(members[3].data.empty());
        } else {
            EXPECT_TRUE(members[1].data.empty());
        }
    }
}

TEST(ReadArchive, ReadsBackWhatSealPacks)
{
    std::vector<MemberInput> inputs;
    std::string text;
    for (int line = 0; line < 300; ++line) {
        text += "line " + std::to_string(line) + " of a text that repeats itself\n";
    }
    inputs.push_back({"text.txt", bytes_of(text), {0x6000, 0x5A21}});
    inputs.push_back({"dir\\zeros.bin", std::vector<uint8_t>(5000, 0), {0x1234, 0x5678}});
    std::vector<uint8_t> image = build_image(inputs, MethodChoice::automatic);
    encipher_image(image, keyword);
    std::vector<MemberEntry> members = read_archive(image, keyword, ArchiveKind::image, ReadDepth::data);
    ASSERT_EQ(members.size(), 2U);
    for (size_t index = 0; index < 2; ++index) {
        EXPECT_EQ(members[index].name, inputs[index].name);
        EXPECT_EQ(members[index].data, inputs[index].data);
        EXPECT_EQ(members[index].stamp.date, inputs[index].stamp.date);
        EXPECT_EQ(members[index].problem, "");
    }
}

struct FailureCase {
    const char* what;
    std::string plain;
    ArchiveFailure failure;
    std::string message_part;
    size_t whole_members = 0; // read whole before the damage: returned when damage_stop is given
};

TEST(ReadArchive, TellsAWrongKeywordFromADamagedImage)
{
    TestMember bad_sum = stored("b.txt", "b");
    bad_sum.sum_delta = 1;
    TestMember name_outside = stored("b.txt", "b");
    name_outside.header_size = 22;
    TestMember long_data = stored("b.txt", "b");
    long_data.packed_size = 1000;
    TestMember huge = lh1_literals("b.txt", "b");
    huge.unpacked_size = 0xFFFFFF;
    TestMember lh5 = stored("b.txt", "b");
    lh5.method = "-lh5-";
    TestMember overrun = lh1_literals("b.txt", std::string(200, 'z'));
    overrun.packed.resize(overrun.packed.size() / 2);
    overrun.packed_size = static_cast<uint32_t>(overrun.packed.size());
    const TestMember good = stored("a.txt", "a");
    std::string unended = archive({good});
    unended.pop_back();
    // A member and an end byte hidden inside the first member's packed
    // size: stepping by packed sizes lists a.txt and b.txt, unseal's walk
    // meets evil.sh after hidden.txt's codes.
    std::string hidden_bytes = member_bytes(stored("evil.sh", "evil")) + '\0';
    TestMember hiding = lh1_literals("hidden.txt", "harmless");
    size_t hiding_codes = hiding.packed.size();
    hiding.packed_size = static_cast<uint32_t>(hiding.packed.size() + hidden_bytes.size());
    hiding.packed += hidden_bytes;
    TestMember short_size = lh1_literals("b.txt", "abcdef");
    short_size.packed_size = 2; // the codes run on into the next header
    TestMember two_sizes = stored("b.txt", "abc");
    two_sizes.unpacked_size = 5;

    const FailureCase cases[] = {
        {"a first header that fails its sum", archive({bad_sum}), ArchiveFailure::wrong_keyword,
         "wrong keyword"},
        {"a first member with another method", archive({lh5}), ArchiveFailure::wrong_keyword,
         "wrong keyword"},
        {"the end byte first, with more after it", std::string(1, '\0') + archive({good}),
         ArchiveFailure::wrong_keyword, "wrong keyword"},
        {"a later header that fails its sum", archive({good, bad_sum}), ArchiveFailure::damaged,
         "member 2's header fails its checksum", 1},
        {"a later name beyond its header", archive({good, name_outside}), ArchiveFailure::damaged,
         "too short for its name", 1},
        {"a later header cut by the image's end",
         archive({good}).substr(0, archive({good}).size() - 1) + "\x30", ArchiveFailure::damaged,
         "ends inside member 2's header", 1},
        {"stored data past the image", archive({good, long_data}), ArchiveFailure::damaged,
         "member 2's data run past", 1},
        {"an -lh1- size its data cannot hold", archive({good, huge}), ArchiveFailure::damaged,
         "more than its data can hold", 1},
        {"-lh1- codes past the image",
         archive({good, overrun}).substr(0, archive({good, overrun}).size() - 1), ArchiveFailure::damaged,
         "data run past", 1},
        {"a later member with another method", archive({good, lh5}), ArchiveFailure::damaged, "method", 1},
        {"no end byte", unended, ArchiveFailure::damaged, "without the archive's end byte", 1},
        {"bytes after the end", archive({good}) + "junk", ArchiveFailure::damaged, "4 bytes follow", 1},
        {"a member hidden inside a packed size", archive({hiding, stored("b.txt", "b")}),
         ArchiveFailure::damaged,
         "member 1 is inconsistent: its codes end after " + std::to_string(hiding_codes) +
             " bytes, its header gives " + std::to_string(*hiding.packed_size) + "; unseal stops after it"},
        {"-lh1- codes that run past the packed size", archive({good, short_size}), ArchiveFailure::damaged,
         "member 2 is inconsistent: its codes end after " + std::to_string(short_size.packed.size()) +
             " bytes, its header gives 2", 1},
        {"a stored member with two sizes", archive({good, two_sizes}), ArchiveFailure::damaged,
         "member 2 is inconsistent: its header gives its size as 5 bytes, its stored data as 3", 1},
    };
    for (const FailureCase& c : cases) {
        for (ReadDepth depth : {ReadDepth::headers, ReadDepth::data}) {
            try {
                read_plain(c.plain, depth);
                ADD_FAILURE() << c.what << ": accepted";
            } catch (const ArchiveError& error) {
                EXPECT_EQ(error.failure, c.failure) << c.what << ": " << error.what();
                EXPECT_NE(std::string(error.what()).find(c.message_part), std::string::npos)
                    << c.what << ": " << error.what();
            }
            // Asked for, the members read whole before the damage, and
            // where and why the walk stopped; nothing before a whole member.
            std::optional<ArchiveError> stop;
            ReadLimits limits;
            limits.damage_stop = &stop;
            try {
                std::vector<MemberEntry> members = read_plain(c.plain, depth, limits);
                ASSERT_EQ(members.size(), c.whole_members) << c.what;
                EXPECT_EQ(members[0].name, "a.txt") << c.what;
                EXPECT_EQ(members[0].data.size(), depth == ReadDepth::data ? 1U : 0U) << c.what;
                ASSERT_TRUE(stop) << c.what;
                const std::string said = stop->what();
                EXPECT_EQ(stop->failure, ArchiveFailure::damaged) << c.what;
                EXPECT_EQ(said.rfind("the archive is damaged after member 1: ", 0), 0U) << c.what << ": " << said;
                EXPECT_NE(said.find(c.message_part), std::string::npos) << c.what << ": " << said;
                EXPECT_TRUE(said.ends_with("; members after it cannot be read")) << c.what << ": " << said;
                EXPECT_EQ(stop->member_label, "member 1") << c.what;
                EXPECT_EQ(stop->member_name, "a.txt") << c.what;
            } catch (const ArchiveError& error) {
                EXPECT_EQ(c.whole_members, 0U) << c.what << ": not salvaged: " << error.what();
                EXPECT_EQ(error.failure, c.failure) << c.what << ": " << error.what();
                EXPECT_FALSE(stop) << c.what;
            }
        }
    }
}

TEST(ReadArchive, AWrongKeywordIsNamedAsSuch)
{
    std::string enciphered = encipher(archive({stored("a.txt", "some data")}), keyword);
    for (const char* wrong : {"Secret-2", "secret-1", "Secret-12", "x"}) {
        try {
            read_archive(bytes_of(enciphered), wrong, ArchiveKind::linux_self_extractor, ReadDepth::headers);
            ADD_FAILURE() << wrong << ": accepted";
        } catch (const ArchiveError& error) {
            EXPECT_EQ(error.failure, ArchiveFailure::wrong_keyword) << wrong << ": " << error.what();
        }
    }
}

TEST(ReadArchive, AFileOfACommonFormatIsNamedWhenNoKeywordReadsIt)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* said; // nullptr: told as a wrong keyword
    };
    std::string tar(600, '\0');
    tar.replace(257, 5, "ustar");
    const Case cases[] = {
        {"zip", std::string("PK\x03\x04\x14\x00\x00\x00", 8) + "hi.txt", "looks like a zip archive"},
        {"gzip", std::string("\x1f\x8b\x08\x00\x00\x00", 6) + "data", "looks like a gzip file"},
        {"png", std::string("\x89PNG\r\n\x1a\n\x00\x00", 10), "looks like a PNG picture"},
        {"pdf", "%PDF-1.7\n%...", "looks like a PDF document"},
        {"tar", tar, "looks like a tar archive"},
        {"other bytes", "no magic here at all", nullptr},
    };
    for (const Case& c : cases) {
        try {
            read_archive_trying(bytes_of(c.bytes), {{keyword, "the keyword"}}, ArchiveKind::image,
                                ReadDepth::headers);
            ADD_FAILURE() << c.what << ": read";
        } catch (const ArchiveError& error) {
            const std::string said = error.what();
            if (c.said == nullptr) {
                EXPECT_EQ(error.failure, ArchiveFailure::wrong_keyword) << c.what << ": " << said;
                continue;
            }
            EXPECT_EQ(error.failure, ArchiveFailure::not_archive) << c.what << ": " << said;
            EXPECT_NE(said.find("not a self-extractor or an archive image made by seal"), std::string::npos) << said;
            EXPECT_NE(said.find(c.said), std::string::npos) << c.what << ": " << said;
        }
    }
}

TEST(ReadArchive, AFileThatBeginsLikeAProgramIsOneUnlessItReadsAsAnImage)
{
    // An image and a keyword whose first two bytes encipher its first two as
    // "MZ". Not every first byte can: the cipher keeps the XOR of a byte's
    // two nibbles up to a rotation, so the name's length is varied too.
    std::string plain;
    std::string found;
    for (std::string name = "a"; name.size() < 12 && found.empty(); name += "a") {
        for (char data = 'a'; data <= 'z' && found.empty(); ++data) {
            plain = archive({stored(name, std::string(1, data))});
            for (int first = 1; first < 256 && found.empty(); ++first) {
                for (int second = 1; second < 256 && found.empty(); ++second) {
                    std::string candidate = {static_cast<char>(first), static_cast<char>(second), 'k'};
                    if (encipher(plain, candidate).starts_with("MZ")) {
                        found = candidate;
                    }
                }
            }
        }
    }
    ASSERT_FALSE(found.empty());
    LocatedImage located = locate_image(bytes_of(encipher(plain, found)));
    EXPECT_EQ(located.kind, ArchiveKind::image_or_program);
    EXPECT_EQ(read_archive(located.enciphered, found, located.kind, ReadDepth::data).size(), 1U);
    try {
        read_archive(located.enciphered, "other", located.kind, ReadDepth::headers);
        ADD_FAILURE() << "read with another keyword";
    } catch (const ArchiveError& error) {
        EXPECT_EQ(error.failure, ArchiveFailure::not_archive) << error.what();
        EXPECT_NE(std::string(error.what()).find("a program without"), std::string::npos) << error.what();
    }
}

TEST(ReadArchive, AMemberThatFailsItsOwnChecksIsReturnedWithItsProblem)
{
    TestMember bad_crc = stored("crc.txt", "data");
    bad_crc.data_crc = static_cast<uint16_t>(crc16_of("data") ^ 1);
    TestMember bad_lh1 = lh1_literals("crc.lh1", "abcdef");
    bad_lh1.data_crc = static_cast<uint16_t>(crc16_of("abcdef") + 1);
    TestMember outside = stored("..\\up.txt", "up");
    // The listing checks the CRCs too, though it keeps no data.
    for (ReadDepth depth : {ReadDepth::headers, ReadDepth::data}) {
        std::vector<MemberEntry> members =
            read_plain(archive({bad_crc, bad_lh1, outside, stored("last.txt", "ok")}), depth);
        ASSERT_EQ(members.size(), 4U);
        EXPECT_NE(members[0].problem.find("CRC error"), std::string::npos) << members[0].problem;
        EXPECT_NE(members[1].problem.find("CRC error"), std::string::npos) << members[1].problem;
        EXPECT_EQ(members[2].problem, "");
        EXPECT_FALSE(members[2].name_is_safe());
        EXPECT_EQ(members[3].problem, "");
        EXPECT_EQ(members[3].data, depth == ReadDepth::data ? bytes_of("ok") : std::vector<uint8_t>{});
    }
}

void collect(void* context, const uint8_t* bytes, uint16_t count)
{
    auto* data = static_cast<std::vector<uint8_t>*>(context);
    data->insert(data->end(), bytes, bytes + count);
}

TEST(ReadArchive, DecodesEachMemberAgainAsTheWalkDid)
{
    // "tail.lh1" starts with a match 4095 bytes back, into the window's last
    // 60 bytes: there "first.lh1" left its first ones. "last.lh1" leaves its
    // own there, so a member decoded again needs the window as it found it.
    std::string first;
    for (int index = 0; index < 100; ++index) {
        first.push_back(static_cast<char>('A' + index * 7 % 26));
    }
    std::vector<lh1_test::Code> codes = {lh1_test::match(3, 4094)};
    for (char letter : std::string("after the match")) {
        codes.push_back(lh1_test::literal(static_cast<uint8_t>(letter)));
    }
    std::vector<uint8_t> packed = lh1_test::encode(codes);
    TestMember tail = lh1_literals("tail.lh1", first.substr(1, 3) + "after the match");
    tail.packed.assign(packed.begin(), packed.end());
    std::string plain = archive({lh1_literals("first.lh1", first), stored("between.txt", "stored"), tail,
                                 lh1_literals("last.lh1", std::string(80, 'q'))});

    std::vector<MemberEntry> kept = read_plain(plain, ReadDepth::data);
    std::vector<std::vector<uint8_t>> again(kept.size());
    std::vector<MemberEntry> members =
        read_archive(bytes_of(encipher(plain, keyword)), keyword, ArchiveKind::linux_self_extractor,
                     ReadDepth::headers, {}, [&again](const std::vector<MemberEntry>& read) {
                         for (size_t index = read.size(); index-- > 0;) {
                             ByteSink sink = {collect, &again[index]};
                             decode_member_again(read[index], sink);
                         }
                     });
    ASSERT_EQ(members.size(), 4U);
    for (size_t index = 0; index < members.size(); ++index) {
        EXPECT_EQ(kept[index].problem, "") << kept[index].name;
        EXPECT_EQ(again[index], kept[index].data) << kept[index].name;
        EXPECT_TRUE(members[index].data.empty()) << members[index].name;
    }
}

std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int index = 0; index < times; ++index) {
        out += text;
    }
    return out;
}

// Names by the rule of the target that runs the archive: which members its
// unseal does not create, and which two would meet in one file.
TEST(ReadArchive, ChecksNamesAsTheTargetsUnsealWould)
{
    struct Case {
        const char* what;
        ArchiveKind kind;
        std::vector<std::string> names;
        std::vector<bool> created;  // for an archive that is not ambiguous
        std::string clash;          // the ambiguity's message, in part; empty for none
    };
    const ArchiveKind dos = ArchiveKind::dos_self_extractor;
    const ArchiveKind linux = ArchiveKind::linux_self_extractor;
    const ArchiveKind windows = ArchiveKind::windows_self_extractor;
    const Case cases[] = {
        {"Windows names", windows, {"a.txt", "SUB\\Long name.text", "\x8e\x91\x97\xbf\\\x90\xe0\x96\xbe.txt"},
         {true, true, true}, ""},
        {"names Windows does not write as listed", windows,
         {"CON", "nul.txt", "AUX.DAT", "COM1.TXT", "lpt9", "CLOCK$", "SUB\\PRN.X", "trailing.", "trailing ",
          "dir.\\x", "a<b", "a>b", "a:b", "a\"b", "a|b", "a?b", "a*b", "tab\tx", "\x85\x40.txt", "..\\up.txt",
          "ok.txt"},
         {false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
          false, false, false, false, false, true},
         ""},
        {"a path 64 folders deep", windows, {repeated("d\\", 63) + "x", repeated("d\\", 64) + "x"}, {true, false}, ""},
        {"one file in two cases on Windows", windows, {"Case.txt", "CASE.TXT"}, {},
         "member 2 names the same file on Windows as member 1"},
        // Full-width A and a, and 0xED40 and 0xFA5C, both U+7E8A in code page 932.
        {"full-width letters in two cases", windows, {"\x82\x60.txt", "\x82\x81.txt"}, {}, "on Windows"},
        {"two codes of one character on Windows", windows, {"\xED\x40", "\xFA\x5C"}, {}, "on Windows"},
        {"a file where Windows needs a directory", windows, {"sub", "SUB\\x"}, {}, "needs a directory on Windows"},
        {"DOS names", dos, {"A.TXT", "SUB\\B.TXT", "small.txt"}, {true, true, true}, ""},
        {"names DOS refuses", dos, {"LONGNAME.TEXT", "NUL.TXT", "A B.TXT", "OK.TXT"}, {false, false, false, true}, ""},
        {"one file in two cases", dos, {"A.TXT", "a.txt"}, {}, "member 2 names the same file on DOS as member 1"},
        {"a file where DOS needs a directory", dos, {"SUB", "sub\\A.TXT"}, {}, "needs a directory on DOS"},
        {"a refused name meets nothing", dos, {"LONGNAME.TEXT", "longname.text"}, {false, false}, ""},
        {"a DOS name on Linux", linux, {"LONGNAME.TEXT", "NUL.TXT"}, {true, true}, ""},
        {"case apart on Linux", linux, {"A.TXT", "a.txt"}, {true, true}, ""},
        {"one name twice", linux, {"x.txt", "x.txt"}, {}, "member 2 names the same file on Linux as member 1"},
        {"either separator", linux, {"d/x", "d\\x"}, {}, "names the same file on Linux"},
        // 0x8790 and 0x81E0 are both U+2252 in code page 932.
        {"two codes of one character", linux, {"\x87\x90", "\x81\xE0"}, {}, "names the same file in UTF-8"},
        {"a file in a directory's place", linux, {"d\\x", "d"}, {}, "member 2 is a file on Linux where a directory"},
        {"a file in the way", linux, {"d", "d\\x"}, {}, "member 2 needs a directory on Linux where"},
        {"names no unseal creates", linux, {"a\\.\\b", "a\\\\b", "a\\b"}, {false, false, true}, ""},
        // 100 of あ: 200 bytes stored, 300 in UTF-8, over a Linux file name's 255.
        {"a name too long in UTF-8", linux, {repeated("\x82\xA0", 100), "d\\" + repeated("\x82\xA0", 80)},
         {false, true}, ""},
    };
    for (const Case& entry : cases) {
        std::vector<TestMember> members;
        for (const std::string& name : entry.names) {
            members.push_back(stored(name, "data of " + name));
        }
        for (ReadDepth depth : {ReadDepth::headers, ReadDepth::data}) {
            try {
                std::vector<MemberEntry> read = read_plain(archive(members), depth, {}, entry.kind);
                EXPECT_EQ(entry.clash, "") << entry.what << ": accepted";
                ASSERT_EQ(read.size(), entry.created.size()) << entry.what;
                for (size_t index = 0; index < read.size(); ++index) {
                    EXPECT_EQ(read[index].name_is_safe(), entry.created[index]) << entry.what << ": " << index;
                    EXPECT_EQ(read[index].name_problem.empty(), entry.created[index]) << entry.what;
                }
            } catch (const ArchiveError& error) {
                EXPECT_EQ(error.failure, ArchiveFailure::ambiguous) << entry.what << ": " << error.what();
                EXPECT_NE(entry.clash, "") << entry.what << ": " << error.what();
                EXPECT_NE(std::string(error.what()).find(entry.clash), std::string::npos)
                    << entry.what << ": " << error.what();
                EXPECT_EQ(error.member_label, "member 2") << entry.what;
                EXPECT_EQ(error.other_label, "member 1") << entry.what;
            }
        }
    }
}

TEST(ReadArchive, AnInconsistentMemberIsNamedInTheError)
{
    TestMember two_sizes = stored("sizes.txt", "abc");
    two_sizes.unpacked_size = 5;
    try {
        read_plain(archive({stored("a.txt", "a"), two_sizes}), ReadDepth::headers);
        ADD_FAILURE() << "accepted";
    } catch (const ArchiveError& error) {
        EXPECT_EQ(error.member_label, "member 2");
        EXPECT_EQ(error.member_name, "sizes.txt");
    }
}

TEST(ReadArchive, StopsAtItsOutputBudget)
{
    std::string plain =
        archive({lh1_literals("a", std::string(3000, 'a')), stored("b", std::string(3000, 'b'))});
    EXPECT_EQ(read_plain(plain, ReadDepth::data, {6000, nullptr, std::nullopt}).size(), 2U);
    for (uint64_t budget : {2999U, 5999U}) {
        // A limit is no damage: the member before it is not salvaged.
        std::optional<ArchiveError> stop;
        for (std::optional<ArchiveError>* damage_stop : {static_cast<std::optional<ArchiveError>*>(nullptr), &stop}) {
            ReadLimits limits{budget, nullptr, std::nullopt};
            limits.damage_stop = damage_stop;
            try {
                read_plain(plain, ReadDepth::data, limits);
                ADD_FAILURE() << budget << ": accepted";
            } catch (const ArchiveError& error) {
                EXPECT_EQ(error.failure, ArchiveFailure::beyond_limit) << budget;
            }
        }
        EXPECT_FALSE(stop) << budget;
    }
}

TEST(NameShower, ShowsEachByteAsItselfOrInOneEscapedForm)
{
    NameShower utf8("UTF-8");
    NameShower ascii("ANSI_X3.4-1968");
    NameShower sjis("CP932");
    struct Case {
        std::string stored;
        std::string in_utf8;
        std::string in_ascii;
    };
    const Case cases[] = {
        {"plain.txt", "plain.txt", "plain.txt"},
        {"dir\\sub/f", "dir/sub/f", "dir/sub/f"},
        {"\x93\xfa\x96\x7b.txt", "日本.txt", "\\x93\\xFA\\x96\\x7B.txt"},
        {"\x95\x5c.txt", "表.txt", "\\x95\\x5C.txt"}, // a trail byte 0x5C is no separator
        {"\x85\x5c.txt", "\\x85\\x5C.txt", "\\x85\\x5C.txt"}, // nor in a pair without a character
        {"esc\x1b[2J\x7f\n", "esc\\x1B[2J\\x7F\\x0A", "esc\\x1B[2J\\x7F\\x0A"},
        // Members that are four files when run.
        {"a\x01.txt", "a\\x01.txt", "a\\x01.txt"},
        {"a?.txt", "a?.txt", "a?.txt"},
        {"b\x85\x40.txt", "b\\x85\\x40.txt", "b\\x85\\x40.txt"},
        {"b\x86\x40.txt", "b\\x86\\x40.txt", "b\\x86\\x40.txt"},
        // What an escape looks like, in a name, is that text.
        {"b<85><40>.txt", "b<85><40>.txt", "b<85><40>.txt"},
        {"b\\x85", "b/x85", "b/x85"},
        {"cut\x93", "cut\\x93", "cut\\x93"},
        {"\x93/x", "\\x93/x", "\\x93/x"}, // '/' after a lead byte still separates
        {"\x81\x20", "\\x81\\x20", "\\x81\\x20"},
        {"\x80\xa0\xfd", "\\x80\\xA0\\xFD", "\\x80\\xA0\\xFD"},
        {"\xb1\xb2", "ｱｲ", "\\xB1\\xB2"},
        // Characters held twice: the form that code page 932 gives back shows.
        {"\x81\xe0", "≒", "\\x81\\xE0"},
        {"\x87\x90", "\\x87\\x90", "\\x87\\x90"},
        {"\xfa\x5c", "纊", "\\xFA\\x5C"},
        {"\xed\x40", "\\xED\\x40", "\\xED\\x40"},
        {"\x81\x5f", "＼", "\\x81\\x5F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8.show(c.stored), c.in_utf8) << c.stored;
        EXPECT_EQ(ascii.show(c.stored), c.in_ascii) << c.stored;
        // A Shift_JIS terminal gets the code page 932 form of the same text.
        const std::string shown = utf8.show(c.stored);
        char in_sjis[64];
        const long length = codec::utf8_to_cp932(shown.data(), shown.size(), in_sjis, sizeof in_sjis);
        ASSERT_GE(length, 0) << c.stored;
        EXPECT_EQ(sjis.show(c.stored), std::string(in_sjis, static_cast<size_t>(length))) << c.stored;
    }
}

// Every name of one or two bytes (the two separators taken as one) shows in
// a form of its own, in each charset.
TEST(NameShower, ShowsNoTwoNamesAlike)
{
    for (const char* charset : {"UTF-8", "ANSI_X3.4-1968", "CP932"}) {
        NameShower names(charset);
        std::set<std::string> shown;
        size_t count = 0;
        for (int first = 1; first < 256; ++first) {
            for (int second = 0; second < 256; ++second) {
                if (first == '/' || second == '/') {
                    continue;
                }
                std::string name(1, static_cast<char>(first));
                if (second != 0) {
                    name.push_back(static_cast<char>(second));
                }
                shown.insert(names.show(name));
                ++count;
            }
        }
        EXPECT_EQ(shown.size(), count) << charset;
    }
}

TEST(ZipEntryPath, IsOnePathForEachFileThatRunningWrites)
{
    const std::pair<std::string, std::string> cases[] = {
        {"dir\\f.txt", "dir/f.txt"},
        {"\x93\xfa\x96\x7b\\\x95\x5c.txt", "日本/表.txt"},
        {"a\x01.txt", "a\x01.txt"}, // unseal writes the control byte
        {"a?.txt", "a?.txt"},
        {"b\x85\x40.txt", "b\\x85\\x40.txt"}, // no character: unseal keeps the bytes
        {"b\x86\x40.txt", "b\\x86\\x40.txt"},
        {"\x83\x5c\x85\x40", "\\x83\\x5C\\x85\\x40"}, // a trail '\' kept as a byte is escaped too
        {"x\\x5C", "x/x5C"},
    };
    for (const auto& [stored, path] : cases) {
        EXPECT_EQ(zip_entry_path(stored, NameRule::linux_host), path) << stored;
    }
    // DOS keeps both forms of a character held twice apart, as files of their own.
    EXPECT_EQ(zip_entry_path("\xfa\x5c.TXT", NameRule::dos), "纊.TXT");
    EXPECT_EQ(zip_entry_path("\xed\x40.TXT", NameRule::dos), "\\xED\\x40.TXT");
    EXPECT_EQ(zip_entry_path("SUB\\\x93\xfa.TXT", NameRule::dos), "SUB/日.TXT");
}

TEST(Listing, ShowsEachMemberAndTheTotals)
{
    std::string plain = archive({stored("a.txt", std::string(100, 'a')),
                                 lh1_literals("sub\\b", std::string(80, 'b')), stored("empty", "")});
    std::vector<MemberEntry> members = read_plain(plain, ReadDepth::headers);
    NameShower names("UTF-8");
    std::string listing = format_listing(members, names);
    uint32_t packed_b = members[1].packed_size;
    char ratio_b[16];
    std::snprintf(ratio_b, sizeof ratio_b, "%.1f%%", 100.0 * packed_b / 80);
    char total[128];
    std::snprintf(total, sizeof total, "%10u %9u", 180U, 100U + packed_b);
    EXPECT_NE(listing.find("       100       100 100.0%  -lh0-   2025-01-01 12:00:00 a.txt\n"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find(std::string(ratio_b) + "  -lh1-   2025-01-01 12:00:00 sub/b\n"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find("         0         0      -  -lh0-   2025-01-01 12:00:00 empty\n"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find(std::string(total)), std::string::npos) << listing;
    EXPECT_NE(listing.find("3 files\n"), std::string::npos) << listing;
}

TEST(TestReport, NamesEachFailingMemberAndWhy)
{
    TestMember bad_crc = stored("crc.txt", "data");
    bad_crc.data_crc = 0x1234;
    std::vector<MemberEntry> members =
        read_plain(archive({stored("good.txt", "g"), bad_crc, stored("..\\up", "u")}), ReadDepth::data);
    NameShower names("UTF-8");
    size_t failed = 0;
    std::string report = format_test_report(members, names, failed);
    EXPECT_EQ(failed, 2U);
    EXPECT_NE(report.find("good.txt  OK\n"), std::string::npos) << report;
    EXPECT_NE(report.find("crc.txt  FAILED: CRC error (the header says 1234"), std::string::npos) << report;
    EXPECT_NE(report.find("../up  FAILED: its name would not stay inside the directory"), std::string::npos)
        << report;
    EXPECT_NE(report.find("2 of 3 members failed."), std::string::npos) << report;

    members = read_plain(archive({stored("good.txt", "g")}), ReadDepth::data);
    report = format_test_report(members, names, failed);
    EXPECT_EQ(failed, 0U);
    EXPECT_NE(report.find("All 1 member is intact."), std::string::npos) << report;
}

TEST(DosMoment, InvertsTheStampAndRefusesImpossibleFields)
{
    for (std::time_t moment :
         {std::time_t{315532800 + 86400}, std::time_t{1766284200}, std::time_t{951782400}}) {
        DosStamp stamp = dos_stamp(moment);
        std::time_t back = 0;
        ASSERT_TRUE(dos_time_moment(stamp.time, stamp.date, &back)) << moment;
        EXPECT_EQ(dos_stamp(back).time, stamp.time) << moment;
        EXPECT_EQ(dos_stamp(back).date, stamp.date) << moment;
        EXPECT_LE(moment - back, 1) << moment; // two-second steps
    }
    const DosStamp impossible[] = {
        {0, 0x0001},                            // month 0
        {0, 13 << 5 | 1},                       // month 13
        {0, 1 << 5},                            // day 0
        {0, 2 << 5 | 30},                       // February 30
        {24 << 11, 1 << 5 | 1},                 // hour 24
        {static_cast<uint16_t>(60 << 5), 0x21}, // minute 60
        {30, 0x21},                             // second 60
    };
    for (DosStamp stamp : impossible) {
        std::time_t moment = 0;
        EXPECT_FALSE(dos_time_moment(stamp.time, stamp.date, &moment)) << stamp.time << " " << stamp.date;
    }
}

} // namespace
