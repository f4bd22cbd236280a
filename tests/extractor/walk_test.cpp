// The walk and the entry with the in-memory platform: messages byte for
// byte, what reaches the member files, and where the walk stops.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#undef far // the old pointer words, which the tests use as names
#undef near
#else
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "extractor/archive_walk.h"
#include "extractor/payload.h"
#include "extractor/unseal.h"
#include "tests/extractor/archive_image.h"
#include "tests/extractor/fake_extractor_platform.h"
#include "tests/extractor/lh1_test_encoder.h"
#include "tests/support/process_trap.h"

using namespace unseal_test;

namespace {

// The fake platform, the console text and keyword_line are globals that outlast a test, so SetUp
// clears them. It runs once per test: a test that loops over cases has to call it again, or clear
// what it compares, before each case.
class Walk : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fake_platform::reset();
        test_support::reset_console();
        keyword_line = KeywordLine{};
    }

    // Walks a plain image (no cipher pass) and gives what the console got.
    std::string walk(const std::string& image)
    {
        load_image(image);
        // The result is -1 for a completed walk and for one that gave up, so the tests tell the
        // two apart by the console text. The count of open files is checked here so that the error
        // paths, too, must close what they opened.
        EXPECT_EQ(extract_all(), -1);
        EXPECT_EQ(fake_platform::state().open_files, 0);
        return test_support::console_output();
    }

    std::map<std::string, std::string>& files() { return fake_platform::state().files; }
};

// The ending is replaced as a whole, newline included. A member that breaks off is written as
// line_of("long.txt", illegal), because the error message then follows the three dots on the same
// line.
std::string line_of(const std::string& name, const std::string& ending = " decoded.\n")
{
    return "\"" + name + "\"\t..." + ending;
}

const std::string illegal = "Error: illegal decryption.\n";
// The leading newline leaves an empty line between the last member's line and the message.
const std::string completed = "\nCompleted.\n";

TEST_F(Walk, EndByteFirstCompletesWithoutFiles)
{
    // A zero byte where the next header would begin ends the archive, so this one-byte image is
    // complete and holds no members.
    EXPECT_EQ(walk(std::string(1, '\0')), completed);
    EXPECT_TRUE(fake_platform::state().created.empty());
}

TEST_F(Walk, ExtractsEveryFormOfWellMadeMember)
{
    TestMember with_extra = stored("extra.txt", "after the header's own bytes");
    with_extra.extra = std::string("\x01\x02\x03\xFF", 4);
    TestMember lh1_empty = lh1_literals("none.lh1", "");

    std::string out = walk(archive({
        stored("a.txt", "hello\r\nworld\x1A\x00\xFF"),
        with_extra,
        stored("empty.txt", ""),
        lh1_literals("packed.txt", "compressed text, byte by byte \x00\x80\xFE"),
        lh1_empty,
        stored("last.txt", "after the lh1 members"),
    }));

    EXPECT_EQ(out, line_of("a.txt") + line_of("extra.txt") + line_of("empty.txt") + line_of("packed.txt") + line_of("none.lh1") + line_of("last.txt") + completed);
    EXPECT_EQ(files().at("a.txt"), "hello\r\nworld\x1A\x00\xFF");
    EXPECT_EQ(files().at("extra.txt"), "after the header's own bytes");
    EXPECT_EQ(files().at("empty.txt"), "");
    EXPECT_EQ(files().at("packed.txt"), "compressed text, byte by byte \x00\x80\xFE");
    EXPECT_EQ(files().at("none.lh1"), "");
    EXPECT_EQ(files().at("last.txt"), "after the lh1 members");
}

// A header's sizes as the walk reads them: this release's Linux unseal (the
// walk's default) reads all four bytes of each, an unseal of the original
// design (UNSEAL.EXE, every earlier release) three, the fourth dropped.
TEST_F(Walk, ReadsEachSizeInTheBytesItsUnsealReads)
{
    struct Case {
        const char* name;
        uint32_t packed; // the low three bytes of each field
        uint32_t unpacked;
        uint8_t fourth; // the fourth byte of both
        SizeBytes size_bytes;
        uint32_t read_packed;
        uint32_t read_unpacked;
    };
    const Case cases[] = {
        {"fourth zero, three bytes", 300, 300, 0, three_size_bytes, 300, 300},
        {"fourth zero, four bytes", 0xFFFFFF, 0x123456, 0, four_size_bytes, 0xFFFFFF, 0x123456},
        {"fourth set, three bytes", 300, 300, 0x7F, three_size_bytes, 300, 300},
        {"fourth set, four bytes", 300, 300, 0x7F, four_size_bytes, 0x7F00012C, 0x7F00012C},
        // 40,000,000 bytes: 0x02625A00.
        {"40 MB, four bytes", 0x625A00, 0x625A00, 0x02, four_size_bytes, 40000000, 40000000},
        {"40 MB, three bytes", 0x625A00, 0x625A00, 0x02, three_size_bytes, 0x625A00, 0x625A00},
    };
    for (const Case& c : cases) {
        TestMember member = stored("sizes.bin", "");
        member.packed_size = c.packed;
        member.unpacked_size = c.unpacked;
        member.fourth_size_byte = c.fourth;
        load_image(member_bytes(member) + std::string(1, '\0'));
        walk_begin(c.size_bytes);
        ASSERT_EQ(load_member_header(), header_member) << c.name;
        EXPECT_EQ(archive_walk.header.packed_size, c.read_packed) << c.name;
        EXPECT_EQ(archive_walk.header.unpacked_size, c.read_unpacked) << c.name;
    }
    walk_begin();
    EXPECT_EQ(archive_walk.size_bytes, four_size_bytes);
}

// The Linux unseal reads a fourth byte that an unseal of the original
// design drops: a stored member of 300 bytes whose fourth bytes say 0x7F
// claims 2 GiB there, more than the image holds.
TEST_F(Walk, LinuxUnsealRefusesAMemberWhoseFourthSizeBytesClaimMoreThanTheImage)
{
    TestMember big_fourth = stored("fourth.bin", std::string(300, 'q'));
    big_fourth.fourth_size_byte = 0x7F;
    EXPECT_EQ(walk(archive({stored("a.txt", "first"), big_fourth})),
              line_of("a.txt") + line_of("fourth.bin", illegal));
    EXPECT_EQ(files().count("fourth.bin"), 0U);
}

// The header's time and date words reach the kept member's file as they
// are, whatever they say; the platform judges them.
TEST_F(Walk, KeptMembersGetTheirHeadersTime)
{
    TestMember dated = stored("dated.txt", "2001-02-03 04:05:06");
    // Hour, minute and half the seconds, as in DOS times: 04:05:06 gives 4, 5 and 3, together
    // 0x20A3. The date counts years from 1980, so 2001-02-03 gives 21, 2 and 3, together 0x2A43.
    dated.time = 4 << 11 | 5 << 5 | 3;
    dated.date = 21 << 9 | 2 << 5 | 3;
    TestMember packed = lh1_literals("packed.txt", "no date");
    packed.time = 0;
    packed.date = 0;
    TestMember odd = stored("odd.txt", "every bit set");
    // As a date this would be day 31 of month 15. It must pass through unchanged, for the walk
    // neither corrects nor rejects it.
    odd.time = 0xFFFF;
    odd.date = 0xFFFF;
    walk(archive({dated, packed, odd}));
    using Stamp = std::pair<uint16_t, uint16_t>;
    const std::map<std::string, Stamp> expected = {
        {"dated.txt", {dated.time, dated.date}}, {"packed.txt", {0, 0}}, {"odd.txt", {0xFFFF, 0xFFFF}}};
    // Comparing the whole map also catches a stamp that is missing or given to the wrong file.
    EXPECT_EQ(fake_platform::state().stamps, expected);
}

TEST_F(Walk, LongMembersArriveWholeAndInOrder)
{
    // Members reach their files in runs: stored data 512 bytes at a time,
    // decoded data whenever the window wraps (first after 60 bytes, then
    // every 4096) and at the member's end.
    auto pattern = [](size_t size, unsigned step) {
        std::string data(size, '\0');
        for (size_t i = 0; i < size; ++i) {
            // The term i / 251 keeps the data from repeating every 256 bytes: with step 7, byte 0
            // is 0 and byte 256 is 1. A run that is lost, doubled or out of place therefore shows
            // up in the comparison.
            data[i] = static_cast<char>(i * step + i / 251);
        }
        return data;
    };
    // 1300 bytes are two runs of 512 and one of 276.
    const std::string stored_data = pattern(1300, 7);
    // 9000 bytes are 60, two full windows of 4096 and a rest of 748, so the flush at the member's
    // end has work to do.
    const std::string packed_data = pattern(9000, 13);
    // This one ends exactly on a window wrap, so nothing is left over at its end and no byte may
    // be written twice.
    const std::string exact_data = pattern(60 + 4096, 5);

    std::string out = walk(archive({stored("long.bin", stored_data), lh1_literals("long.lh1", packed_data),
                                    lh1_literals("wrap.lh1", exact_data)}));

    EXPECT_EQ(out, line_of("long.bin") + line_of("long.lh1") + line_of("wrap.lh1") + completed);
    EXPECT_EQ(files().at("long.bin"), stored_data);
    EXPECT_EQ(files().at("long.lh1"), packed_data);
    EXPECT_EQ(files().at("wrap.lh1"), exact_data);
}

TEST_F(Walk, FlushesConsoleBeforeEachMembersData)
{
    walk(archive({stored("one", "1"), stored("two", "2"), lh1_literals("three", "3")}));
    // Each entry is the number of console flushes counted when a member's first byte arrived. The
    // values 1, 2, 3 mean one more flush before each member, so its name is visible while its data
    // are being written.
    EXPECT_EQ(fake_platform::state().flushes_at_first_byte, (std::vector<int>{1, 2, 3}));
}

TEST_F(Walk, MemberThatCannotBeCreatedIsSkipped)
{
    // This name passes the name check and fails only when the platform is asked to create the
    // file. The empty name below is refused by the check itself.
    fake_platform::state().uncreatable.insert("nodir\\x.txt");
    TestMember empty_name = stored("", "data of a nameless member");
    std::string out = walk(archive({
        stored("nodir\\x.txt", "skipped bytes"),
        empty_name,
        lh1_literals("nodir\\x.txt", "skipped by packed size"),
        stored("b.txt", "kept"),
    }));
    EXPECT_EQ(out, "Error: File cannot create. (nodir\\x.txt)\n"
                   "Error: File cannot create. ()\n"
                   "Error: File cannot create. (nodir\\x.txt)\n" +
                       line_of("b.txt") + completed);
    // That b.txt arrives shows that the walk stepped over the data of the three skipped members,
    // stored and compressed, and met the next header at the right place.
    EXPECT_EQ(files().size(), 1U);
    EXPECT_EQ(files().at("b.txt"), "kept");
}

TEST_F(Walk, BadChecksumOnLaterHeaderKeepsEarlierFiles)
{
    TestMember bad = stored("c.txt", "never written");
    bad.sum_delta = 1;
    std::string out = walk(archive({stored("a.txt", "A"), stored("b.txt", "B"), bad, stored("d.txt", "D")}));
    // The bad header is refused before its name is printed, so the error stands on a line of its
    // own. The walk cannot tell where the next header would be, and d.txt is not reached.
    EXPECT_EQ(out, line_of("a.txt") + line_of("b.txt") + illegal);
    EXPECT_EQ(files().size(), 2U);
    EXPECT_EQ(fake_platform::state().created, (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(Walk, DataThatFailTheirCrcAreNotKept)
{
    TestMember bad_stored = stored("bad.txt", "these bytes");
    // This CRC differs in its high byte alone, while the one below is off by one and so differs in
    // its low byte. A comparison of the low bytes only would let this member pass.
    bad_stored.data_crc = static_cast<uint16_t>(crc16_of("these bytes") ^ 0x0100);
    TestMember bad_lh1 = lh1_literals("bad.lh1", "other bytes");
    bad_lh1.data_crc = static_cast<uint16_t>(crc16_of("other bytes") + 1);
    std::string out = walk(archive({bad_stored, bad_lh1, stored("good.txt", "fine")}));
    EXPECT_EQ(out, line_of("bad.txt", " CRC error.\n") + line_of("bad.lh1", " CRC error.\n") +
                       line_of("good.txt") + completed);
    EXPECT_EQ(files().size(), 1U);
    // The files were created and written before the CRC could be judged, so they have to be
    // dropped afterwards.
    EXPECT_EQ(fake_platform::state().dropped, (std::vector<std::string>{"bad.txt", "bad.lh1"}));
}

TEST_F(Walk, FailedWriteIsReportedAndWalkGoesOn)
{
    fake_platform::state().failing_writes.insert("full.txt");
    std::string out = walk(archive({stored("full.txt", "no room"), stored("next.txt", "room")}));
    // A write error concerns one file: its line ends with the error, the file is not kept, and the
    // following member is still extracted.
    EXPECT_EQ(out, line_of("full.txt", " write error.\n") + line_of("next.txt") + completed);
    EXPECT_EQ(files().count("full.txt"), 0U);
    EXPECT_EQ(files().at("next.txt"), "room");
}

TEST_F(Walk, RefusedMethodEndsWalkAndDropsItsFile)
{
    TestMember lh5 = stored("x.lzh", "payload of an unknown method");
    lh5.method = "-lh5-";
    std::string out = walk(archive({stored("a.txt", "A"), lh5, stored("b.txt", "B")}));
    // The name is already on the console and the file already made when the method is refused. The
    // error therefore completes the member's line, and the file is dropped. Nothing after this
    // member is extracted.
    EXPECT_EQ(out, line_of("a.txt") + "\"x.lzh\"\t..." + illegal);
    EXPECT_EQ(files().size(), 1U);
    EXPECT_EQ(fake_platform::state().dropped, (std::vector<std::string>{"x.lzh"}));
}

TEST_F(Walk, MemberMethodKnowsOnlyTheTwoMethods)
{
    struct Case {
        const char* method;
        bool known;
    };
    for (Case c : {Case{"-lh0-", true}, Case{"-lh1-", true}, Case{"-lh2-", false}, Case{"-LH0-", false},
                   Case{"-lz5-", false}, Case{" lh0-", false}, Case{"-lh0 ", false}, Case{"-lh\0-", false}}) {
        std::memcpy(archive_walk.header.method_id, c.method, 5);
        const MemberMethod* method = member_method();
        ASSERT_EQ(method != nullptr, c.known) << c.method;
        if (method != nullptr) {
            EXPECT_EQ(std::memcmp(method->id, c.method, 5), 0) << c.method;
        }
    }
}

// Damaged images: the cursor never reads outside the image, and the walk
// gives up with the decryption error instead of making something up.
TEST_F(Walk, DamagedImagesEndWithIllegalDecryption)
{
    TestMember name_past_header = stored("named.txt", "x");
    name_past_header.header_size = static_cast<uint8_t>(22 + 9 - 1); // the CRC's last byte outside
    TestMember short_header = stored("", "");
    short_header.header_size = 20;
    TestMember too_long = stored("long.txt", "short");
    too_long.packed_size = 100000;
    TestMember lh1_runs_out = lh1_literals("runs.out", "abc");
    lh1_runs_out.unpacked_size = 100; // could just fit the bytes left, but the codes run out
    TestMember lh1_cannot_fit = lh1_literals("runs.out", "abc");
    lh1_cannot_fit.unpacked_size = 0xFFFFFF; // more than any codes in what is left can give
    TestMember skip_runs_out = stored("skip\\me", "abc");
    skip_runs_out.packed_size = 60000;
    fake_platform::state().uncreatable.insert("skip\\me");

    std::string good = member_bytes(stored("a.txt", "A"));
    struct Case {
        const char* what;
        std::string image;
        std::string output;
    };
    const Case cases[] = {
        {"empty image", "", illegal},
        {"no end byte", good, line_of("a.txt") + illegal},
        {"header cut short", good + member_bytes(stored("b.txt", "B")).substr(0, 10),
         line_of("a.txt") + illegal},
        {"name beyond the header", good + member_bytes(name_past_header) + '\0', line_of("a.txt") + illegal},
        {"header of 20 bytes", member_bytes(short_header) + '\0', illegal},
        {"stored data beyond the image", member_bytes(too_long) + '\0', line_of("long.txt", illegal)},
        {"lh1 data beyond the image", member_bytes(lh1_runs_out), line_of("runs.out", illegal)},
        {"lh1 size beyond the image", member_bytes(lh1_cannot_fit) + '\0', line_of("runs.out", illegal)},
        {"skipped data beyond the image", member_bytes(skip_runs_out) + '\0',
         "Error: File cannot create. (skip\\me)\n" + illegal},
    };
    for (const Case& c : cases) {
        fake_platform::state().files.clear();
        fake_platform::state().dropped.clear();
        test_support::reset_console();
        EXPECT_EQ(walk(c.image), c.output) << c.what;
        EXPECT_LE(payload_cursor.position, payload_length()) << c.what;
        EXPECT_EQ(files().count("long.txt") + files().count("runs.out"), 0U) << c.what;
    }
}

// A member whose data do not end where its packed size says: a listing that
// steps by packed sizes and the walk would see different archives, so the
// walk keeps the member if its CRC is right and goes no further.
TEST_F(Walk, MemberThatEndsElsewhereThanItsPackedSizeEndsTheWalk)
{
    // A hidden member and an end byte inside readme.txt's packed size: a
    // listing shows readme.txt and notes.txt, the codes end before evil.sh.
    std::string hidden = member_bytes(stored("evil.sh", "rm -rf ~\n")) + '\0';
    TestMember readme = lh1_literals("readme.txt", "read me first\n");
    // The size is taken before the hidden bytes are appended and counts both parts, so a step by
    // packed size still lands on the header of notes.txt.
    readme.packed_size = static_cast<uint32_t>(readme.packed.size() + hidden.size());
    readme.packed += hidden;
    TestMember bad_readme = readme;
    bad_readme.data_crc = static_cast<uint16_t>(crc16_of(readme.data) ^ 1);
    TestMember short_size = lh1_literals("short.txt", "codes that reach into the next header");
    // One byte less than the codes occupy. Decoding still finds all its codes and the CRC is
    // right, but the cursor ends one byte beyond the stated size.
    short_size.packed_size = static_cast<uint32_t>(short_size.packed.size() - 1);
    TestMember two_sizes = stored("sizes.txt", "three");
    // "three" has five bytes. Stored data are not compressed, so both sizes must agree; here the
    // member is kept and the walk ends.
    two_sizes.unpacked_size = 3;
    TestMember lh1_empty_with_bytes = lh1_literals("empty.lh1", "");
    // An unpacked size of 0 calls for no codes, so all of these packed bytes are left over.
    lh1_empty_with_bytes.packed = hidden;
    TestMember skipped_readme = readme;
    // A member that is skipped has to meet the same rule, or an archive could go on past it merely
    // because its file could not be made.
    skipped_readme.name = "nodir\\readme.txt";
    TestMember skipped_sizes = two_sizes;
    skipped_sizes.name = "nodir\\sizes.txt";
    fake_platform::state().uncreatable = {"nodir\\readme.txt", "nodir\\sizes.txt"};
    const TestMember notes = stored("notes.txt", "notes");

    struct Case {
        const char* what;
        TestMember member;
        std::string output;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"codes that end before the packed size", readme, line_of("readme.txt") + illegal, {"readme.txt"}},
        {"the same with a wrong CRC", bad_readme, line_of("readme.txt", " CRC error.\n") + illegal, {}},
        {"codes that run past the packed size", short_size, line_of("short.txt") + illegal, {"short.txt"}},
        {"a stored member with two sizes", two_sizes, line_of("sizes.txt") + illegal, {"sizes.txt"}},
        {"an empty -lh1- member with packed bytes",
         lh1_empty_with_bytes,
         line_of("empty.lh1") + illegal,
         {"empty.lh1"}},
        {"codes followed for a file that cannot be made",
         skipped_readme,
         "Error: File cannot create. (nodir\\readme.txt)\n" + illegal,
         {}},
        {"two sizes of a file that cannot be made",
         skipped_sizes,
         "Error: File cannot create. (nodir\\sizes.txt)\n" + illegal,
         {}},
    };
    for (const Case& c : cases) {
        fake_platform::state().files.clear();
        fake_platform::state().created.clear();
        test_support::reset_console();
        EXPECT_EQ(walk(archive({c.member, notes})), c.output) << c.what;
        std::vector<std::string> kept;
        // The map is sorted by name rather than by archive order, which does not matter here
        // because a case keeps at most one file.
        for (const auto& [name, data] : files()) {
            kept.push_back(name);
        }
        EXPECT_EQ(kept, c.kept) << c.what;
        // The created files are checked as well as the kept ones, since a file that was made and
        // then dropped would be missing from files().
        for (const std::string& name : fake_platform::state().created) {
            EXPECT_TRUE(name != "evil.sh" && name != "notes.txt") << c.what << ": " << name << " made";
        }
    }
}

// Each walk starts as unseal does, whatever walked before: a first member's
// matches may reach the window's last 60 bytes, which hold zeros then.
TEST_F(Walk, EachWalkStartsWithTheDecodersWindowOfAFreshRun)
{
    TestMember tail_reader;
    tail_reader.method = "-lh1-";
    tail_reader.name = "tail.bin";
    tail_reader.data = std::string(10, '\0');
    std::vector<uint8_t> codes =
        lh1_test::encode({lh1_test::match(10, 4090)}); // from window position 4041 on
    tail_reader.packed.assign(codes.begin(), codes.end());
    const std::string image = archive({tail_reader});

    EXPECT_EQ(walk(image), line_of("tail.bin") + completed);
    ASSERT_EQ(files().at("tail.bin"), tail_reader.data);
    // A walk that leaves other bytes there, then the same image again.
    walk(archive({lh1_literals("fill.txt", std::string(100, 'x'))}));
    files().clear();
    test_support::reset_console();
    EXPECT_EQ(walk(image), line_of("tail.bin") + completed);
    EXPECT_EQ(files().at("tail.bin"), tail_reader.data);
}

// The bound on what a coded member can give is worked out without the
// product of 48 and what is left of the image, which passes 32 bits where
// more than 85 MiB are left (only a Linux image can be so large).
TEST_F(Walk, SizeBoundHoldsFarIntoALargeImage)
{
    const TestMember far = lh1_literals("far.txt", "forty bytes of text, far from the end...");
    const std::string member = member_bytes(far);
    const size_t header = member.size() - far.packed.size();
    const uint32_t left = (uint32_t{1} << 31) / 24 + 1; // 48 times it is 2^32 and a little more
    std::vector<uint8_t> image(header + left, 0);       // the member, then zeros: the archive's end
    std::copy(member.begin(), member.end(), image.begin());
    payload_use(image.data(), static_cast<uint32_t>(image.size()));
    payload_cursor.limit = static_cast<uint32_t>(image.size()); // plain
    EXPECT_EQ(extract_all(), -1);
    payload_use_area();
    EXPECT_EQ(test_support::console_output(), line_of("far.txt") + completed);
    EXPECT_EQ(files().at("far.txt"), far.data);
}

TEST_F(Walk, HostileNamesAreRefusedBeforeAnyFileIsMade)
{
    std::vector<TestMember> members;
    // Rooted names, a drive letter, and steps up at the start, in the middle and at the end. The
    // last name hides its dots behind a blank.
    for (const char* name :
         {"\\abs.txt", "/abs.txt", "C:evil.txt", "..\\up.txt", "a/../../up.txt", "sub\\..", "... \\x"}) {
        members.push_back(stored(name, "should not be written"));
    }
    members.push_back(stored("ok.txt", "fine"));
    std::string out = walk(archive(members));
    EXPECT_EQ(out, "Error: File cannot create. (\\abs.txt)\n"
                   "Error: File cannot create. (/abs.txt)\n"
                   "Error: File cannot create. (C:evil.txt)\n"
                   "Error: File cannot create. (..\\up.txt)\n"
                   "Error: File cannot create. (a/../../up.txt)\n"
                   "Error: File cannot create. (sub\\..)\n"
                   "Error: File cannot create. (... \\x)\n" +
                       line_of("ok.txt") + completed);
    // The list holds what was created, so the refused names did not lead to a file even for a
    // moment, and the walk still went on to the last member.
    EXPECT_EQ(fake_platform::state().created, (std::vector<std::string>{"ok.txt"}));
}

TEST_F(Walk, ControlBytesInNamesShowAsUnderscores)
{
    fake_platform::state().uncreatable.insert(std::string("\x1B]0;t\x07.x"));
    // The bytes 0x95 0x5C form one two-byte character and must be shown as they are, while 0x1B,
    // 0x7F and 0x07 each become an underscore.
    std::string out = walk(archive({stored("\x1B[2J\x7F\x95\x5C.txt", "x"), stored("\x1B]0;t\x07.x", "y")}));
    EXPECT_EQ(out, line_of("_[2J_\x95\x5C.txt") + "Error: File cannot create. (_]0;t_.x)\n" + completed);
    EXPECT_EQ(files().count("\x1B[2J\x7F\x95\x5C.txt"), 1U); // the name itself is kept as stored
}

TEST_F(Walk, NameEndsAtItsFirstNul)
{
    // The explicit length of 12 carries the NUL and the four bytes after it into the stored name;
    // without it the literal would end at the NUL.
    walk(archive({stored(std::string("cut.txt\0rest", 12), "z")}));
    EXPECT_EQ(files().at("cut.txt"), "z");
}

// --- The entry ---------------------------------------------------------------

const std::string notice = " --------------------------------------------------------------------------\n"
                           " |                                                                        |\n"
                           " |                                                                        |\n"
                           " |     This is a Self-Decompression & Self-Decryption Archive file.       |\n"
                           " |                                                                        |\n"
                           " |     Made with seal, the keyword archiver of mojiview/unseal.           |\n"
                           " |                                                                        |\n"
                           " |                                                                        |\n"
                           " |     To decode files in this archive,                                   |\n"
                           " |        Use a key word which is entered when the archive's made.        |\n"
                           " |                                                                        |\n"
                           " |                                                                        |\n"
                           " --------------------------------------------------------------------------\n"
                           "\n\n"
                           "Please enter a decryption keyword\n"
                           "-->";

// Goes through the whole program instead of the walk alone: the prompt, the keyword and
// deciphering. run loads the payload as given, so a test enciphers its image first. The result is
// 255 whether the extraction succeeds or not, so again the console text tells the outcome.
class Entry : public Walk {
  protected:
    int run(const std::string& input, const std::string& payload)
    {
        load_image(payload);
        fake_platform::state().keyword_input = input;
        return unseal_main();
    }
};

TEST_F(Entry, NoticeLinesAreFramedAlike)
{
    write_notice();
    const std::string& out = test_support::console_output();
    // A line is a blank, a bar, 72 characters, a bar and a newline, 76 in all; two newlines follow
    // the 13 lines. This is an ASSERT because the substr calls below rely on the size.
    ASSERT_EQ(out.size(), 13U * 76 + 2);
    for (size_t line = 0; line < 13; ++line) {
        std::string text = out.substr(line * 76, 76);
        if (line == 0 || line == 12) {
            EXPECT_EQ(text, " " + std::string(74, '-') + "\n");
            continue;
        }
        EXPECT_EQ(text.substr(0, 2), " |") << line;
        EXPECT_EQ(text.substr(74), "|\n") << line;
        std::string body = text.substr(2, 72);
        // A bar or newline inside the text would mean that a line is too short or too long, even
        // if the total size happens to be right.
        EXPECT_EQ(body.find_first_of("|\n"), std::string::npos) << line;
    }
    EXPECT_EQ(out.substr(13 * 76), "\n\n");
}

TEST_F(Entry, RightKeywordExtractsAndCompletes)
{
    std::string image = archive({stored("a.txt", "first"), lh1_literals("b.txt", "second")});
    EXPECT_EQ(run("open sesame\n", encipher(image, "open sesame")), 255);
    EXPECT_EQ(test_support::console_output(),
              notice + "\n" + line_of("a.txt") + line_of("b.txt") + completed);
    EXPECT_EQ(files().at("a.txt"), "first");
    EXPECT_EQ(files().at("b.txt"), "second");
}

TEST_F(Entry, WrongKeywordEndsAtFirstHeader)
{
    std::string image = archive({stored("a.txt", "first")});
    // Only the case of the last letter differs, so a keyword that is nearly right must fail just
    // like any other.
    EXPECT_EQ(run("open sesamE\n", encipher(image, "open sesame")), 255);
    // No member line appears: the first header, deciphered with the wrong keyword, fails before
    // its name is shown.
    EXPECT_EQ(test_support::console_output(), notice + "\n" + illegal);
    EXPECT_TRUE(fake_platform::state().created.empty());
}

// Headers, stored runs and codes that straddle the blocks in which the
// image is deciphered come out as from the plain image.
TEST_F(Entry, RightKeywordExtractsAnImageOfManyBlocks)
{
    std::string stored_data(1300, '\0');
    std::string packed_data(3000, '\0');
    for (size_t i = 0; i < stored_data.size(); ++i) {
        stored_data[i] = static_cast<char>(i * 7 + i / 13);
    }
    for (size_t i = 0; i < packed_data.size(); ++i) {
        packed_data[i] = static_cast<char>(i * 11 + i / 17);
    }
    std::string image = archive({stored("s.bin", stored_data), lh1_literals("p.bin", packed_data),
                                 stored(std::string(200, 'n'), "last")});
    ASSERT_GT(image.size(), 4U * payload_block_size);
    EXPECT_EQ(run("open sesame\n", encipher(image, "open sesame")), 255);
    EXPECT_EQ(test_support::console_output(),
              notice + "\n" + line_of("s.bin") + line_of("p.bin") + line_of(std::string(200, 'n')) + completed);
    EXPECT_EQ(files().at("s.bin"), stored_data);
    EXPECT_EQ(files().at("p.bin"), packed_data);
    EXPECT_EQ(files().at(std::string(200, 'n')), "last");
    EXPECT_EQ(payload_cursor.limit, image.size());
}

// The image is deciphered just ahead of the cursor, so a wrong keyword is
// told after the first block, whatever the image's size: the rest of the
// image is never deciphered. The blocks go to the cursor's own block, so
// the image itself stays as it lies, right keyword or wrong.
TEST_F(Entry, DecipheringAheadOfTheCursorNeverWritesTheImage)
{
    std::string image = archive({stored("big.bin", std::string(5000, 'b')), lh1_literals("c.txt", "text")});
    std::string enciphered = encipher(image, "open sesame");
    for (const char* keyword : {"open sesamE\n", "open sesame\n"}) {
        SetUp();
        bool wrong = keyword[10] == 'E';
        EXPECT_EQ(run(keyword, enciphered), 255) << keyword;
        if (wrong) {
            EXPECT_EQ(test_support::console_output(), notice + "\n" + illegal);
            EXPECT_EQ(payload_cursor.limit, payload_block_size) << "deciphered past the first block";
        } else {
            EXPECT_EQ(files().at("big.bin"), std::string(5000, 'b'));
        }
        EXPECT_EQ(std::memcmp(payload_area.image, enciphered.data(), enciphered.size()), 0)
            << keyword << ": the image was written to";
    }
}

// A copy of bytes in pages that may only be read, as a program's file that
// is mapped read-only.
class ReadOnlyCopy {
  public:
    explicit ReadOnlyCopy(const std::string& bytes) : size_(bytes.size())
    {
#if defined(_WIN32)
        void* pages = VirtualAlloc(nullptr, size_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        DWORD before = 0;
        bool sealed = pages != nullptr && (std::memcpy(pages, bytes.data(), size_),
                                           VirtualProtect(pages, size_, PAGE_READONLY, &before) != 0);
#else
        void* pages = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        pages = pages == MAP_FAILED ? nullptr : pages;
        bool sealed = pages != nullptr &&
                      (std::memcpy(pages, bytes.data(), size_), mprotect(pages, size_, PROT_READ) == 0);
#endif
        pages_ = static_cast<uint8_t*>(pages);
        sealed_ = sealed;
    }
    ~ReadOnlyCopy()
    {
#if defined(_WIN32)
        VirtualFree(pages_, 0, MEM_RELEASE);
#else
        munmap(pages_, size_);
#endif
    }
    ReadOnlyCopy(const ReadOnlyCopy&) = delete;
    ReadOnlyCopy& operator=(const ReadOnlyCopy&) = delete;
    uint8_t* bytes() const { return pages_; }
    bool sealed() const { return sealed_; }

  private:
    size_t size_;
    uint8_t* pages_;
    bool sealed_;
};

// The image is only ever read: one in a read-only mapping, as a program's
// file may be mapped, past the area's room and with a member that spans
// many blocks, extracts as from the area.
TEST_F(Entry, ImageInAReadOnlyMappingExtracts)
{
    std::string big(150000, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 13 + i / 251);
    }
    std::string image = archive({stored("big.bin", big), lh1_literals("c.txt", std::string(3000, 'c'))});
    ASSERT_GT(image.size(), size_t{payload_capacity});
    std::string enciphered = encipher(image, "open sesame");
    ReadOnlyCopy mapped(enciphered);
    ASSERT_TRUE(mapped.sealed());
    load_image(""); // the area's signature, for the entry's check
    payload_use(mapped.bytes(), static_cast<uint32_t>(enciphered.size()));
    fake_platform::state().keyword_input = "open sesame\n";
    int status = unseal_main();
    payload_use_area();
    EXPECT_EQ(status, 255);
    EXPECT_EQ(test_support::console_output(),
              notice + "\n" + line_of("big.bin") + line_of("c.txt") + completed);
    EXPECT_EQ(files().at("big.bin"), big);
    EXPECT_EQ(files().at("c.txt"), std::string(3000, 'c'));
}

// A program whose area lost its signature may have been given a decoy area
// elsewhere, which a reader of the file would show: it extracts nothing.
TEST_F(Entry, AreaWithoutItsSignatureExtractsNothing)
{
    std::string image = archive({stored("a.txt", "first")});
    // The first and the last byte of the signature are tried, so a comparison that leaves out
    // either end is caught.
    for (int altered : {0, payload_signature_size - 1}) {
        SetUp();
        load_image(encipher(image, "open sesame"));
        // One flipped bit is enough. The keyword is the right one, so nothing but the signature
        // can explain the refusal.
        payload_area.signature[altered] ^= 0x20;
        fake_platform::state().keyword_input = "open sesame\n";
        EXPECT_EQ(unseal_main(), 255) << altered;
        // The notice and the prompt still appear, for the refusal comes after the keyword has been
        // asked for.
        EXPECT_EQ(test_support::console_output(), notice + "\n" + illegal) << altered;
        EXPECT_TRUE(fake_platform::state().created.empty()) << altered;
    }
}

TEST_F(Entry, KeywordIsTheLineLessItsLastCharacter)
{
    std::string k78(78, 'k');
    for (size_t i = 0; i < k78.size(); ++i) {
        // The characters run from '!' to 'n' without repeating, so a keyword that is shifted or
        // cut short cannot look like the right one.
        k78[i] = static_cast<char>('!' + i);
    }
    struct Case {
        std::string input;
        std::string keyword;
    };
    // At most 79 characters count and the last of them is dropped, which leaves up to 78: with k78
    // + "X\n" it is the X that goes. The pair "\r\n" counts as one line end, so no carriage return
    // stays in the keyword.
    const Case cases[] = {
        {"abc\n", "abc"},
        {"abc", "ab"}, // no newline: the last byte goes all the same
        {"abc\r\n", "abc"},
        {k78 + "\n", k78},
        {k78 + "X\n", k78},
        {k78 + "XYZ and more\n", k78},
        {"\x80\xFF key\n", "\x80\xFF key"},
        {"two\nlines\n", "two"},
    };
    for (const Case& c : cases) {
        SetUp();
        std::string image = archive({stored("k.txt", c.keyword)});
        // The image is enciphered with the expected keyword, so the file comes out right only if
        // the program derived that same keyword from the input.
        EXPECT_EQ(run(c.input, encipher(image, c.keyword)), 255) << c.input;
        EXPECT_EQ(std::string(keyword_line.text), c.keyword) << c.input;
        EXPECT_EQ(keyword_line.length, c.keyword.size()) << c.input;
        // The index operator yields an empty string for a missing file, so a failed case is
        // reported and the loop goes on, where at() would throw.
        EXPECT_EQ(files()["k.txt"], c.keyword) << c.input;
        EXPECT_EQ(fake_platform::state().keyword_reads, 1);
    }
}

TEST_F(Entry, MissingKeywordSkipsCipherAndWalk)
{
    // The ways to end up with an empty keyword: no input, a bare line end, one character that is
    // dropped as the last, a NUL in front, and 0x1A, which ends the input after the x. The NUL
    // case needs its length of 5 spelled out.
    for (std::string input :
         {std::string(), std::string("\n"), std::string("\r\n"), std::string("x"), std::string("\0abc\n", 5),
          std::string("x\x1A"
                      "abc\n")}) {
        SetUp();
        // The image is left plain, so a walk started in spite of the missing keyword would extract
        // a.txt and be noticed.
        std::string image = archive({stored("a.txt", "A")});
        EXPECT_EQ(run(input, image), 255);
        EXPECT_EQ(test_support::console_output(), notice + "\nError: No keyword.\n");
        EXPECT_EQ(std::memcmp(payload_area.image, image.data(), image.size()), 0) << "the image was touched";
        EXPECT_TRUE(fake_platform::state().created.empty());
    }
}

TEST_F(Entry, EndByteAfterDecipheringGivesEmptyLineThenCompleted)
{
    EXPECT_EQ(run("k\n", encipher(std::string(1, '\0'), "k")), 255);
    // The first newline ends the prompt's line and the second belongs to the message, which gives
    // one empty line between them.
    EXPECT_EQ(test_support::console_output(), notice + "\n" + completed);
}

} // namespace
