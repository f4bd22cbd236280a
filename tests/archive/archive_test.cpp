#include "archive/archive.h"

#include <cstdlib>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>

#include "tests/archive/decode_helper.h"
#include "archive/reader.h"
#include "archive/seal_error.h"
#include "archive/sealing.h"

namespace {

// Reads count bytes, lowest first: 0x34 0x12 gives 0x1234. count must be at most 4, and the bytes
// must lie within the vector, since neither is checked.
uint32_t le(const std::vector<uint8_t>& bytes, size_t at, int count)
{
    uint32_t value = 0;
    for (int index = 0; index < count; ++index) {
        value |= static_cast<uint32_t>(bytes[at + static_cast<size_t>(index)]) << (8 * index);
    }
    return value;
}

std::vector<uint8_t> bytes_of(const std::string& text)
{
    return {text.begin(), text.end()};
}

// The fixed seed makes the bytes the same on every run, so a failure can be repeated. They serve
// as data that does not compress.
std::vector<uint8_t> random_bytes(size_t size)
{
    std::mt19937 generator(99);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(generator());
    }
    return bytes;
}

// Only SealError counts as a refusal; another exception escapes and fails the test. The text
// returned when nothing was thrown makes a missing refusal show in the comparison.
std::string message_of(const std::function<void()>& body)
{
    try {
        body();
    } catch (const SealError& error) {
        return error.what();
    }
    return "(no refusal)";
}

TEST(MemberHeader, LaysOutALevelZeroHeaderWithItsSumAndCrc)
{
    // "123456789" is the usual check string; its CRC-16 (0xA001 reflected,
    // initial 0) is 0xBB3D.
    MemberInput member{"DIR\\A.TXT", bytes_of("123456789"), {0x1234, 0x5678}};
    PackedMember packed = pack_member(member.data, MethodChoice::stored);
    std::vector<uint8_t> header = member_header(member, packed);

    // The 24 bytes are size 1, sum 1, method 5, two lengths of 4, time 2, date 2, attribute 1,
    // level 1, name length 1 and CRC 2. The 9 are the name.
    ASSERT_EQ(header.size(), 24U + 9U);
    // The size byte leaves out itself and the sum byte: 33 - 2 = 31.
    EXPECT_EQ(header[0], 22 + 9);
    uint8_t sum = 0;
    // The sum starts after the size and sum bytes and wraps at 256.
    for (size_t index = 2; index < header.size(); ++index) {
        sum = static_cast<uint8_t>(sum + header[index]);
    }
    EXPECT_EQ(header[1], sum);
    EXPECT_EQ(std::string(header.begin() + 2, header.begin() + 7), "-lh0-");
    // The packed length comes first, then the original one. They are equal because the member is
    // stored.
    EXPECT_EQ(le(header, 7, 4), 9U);
    EXPECT_EQ(le(header, 11, 4), 9U);
    EXPECT_EQ(le(header, 15, 2), 0x1234U);
    EXPECT_EQ(le(header, 17, 2), 0x5678U);
    EXPECT_EQ(header[19], 0x20);
    EXPECT_EQ(header[20], 0);
    EXPECT_EQ(header[21], 9);
    EXPECT_EQ(std::string(header.begin() + 22, header.begin() + 31), "DIR\\A.TXT");
    // The CRC follows the name, so its place moves with the name's length: 22 + 9 = 31.
    EXPECT_EQ(le(header, 31, 2), 0xBB3DU);
}

TEST(MemberHeader, AcceptsTheLongestNameTheSizeByteCanCountAndRefusesLonger)
{
    // 22 + 233 = 255 fills the size byte. One letter more would wrap it to 0, the value that marks
    // the end of the archive. The date 0x21 is 1 << 5 | 1, the first of January 1980.
    MemberInput longest{std::string(233, 'N'), {}, {0, 0x21}};
    std::vector<uint8_t> header = member_header(longest, pack_member(longest.data, MethodChoice::stored));
    EXPECT_EQ(header[0], 255);
    MemberInput longer{std::string(234, 'N'), {}, {0, 0x21}};
    EXPECT_NE(
        message_of([&] { build_image({longer}, MethodChoice::stored); }).find("1 over the 233-byte limit"),
        std::string::npos);
}

TEST(PackMember, AutoStoresWhatDoesNotShrinkAndCompressesTheRest)
{
    std::vector<uint8_t> noise = random_bytes(2000);
    EXPECT_TRUE(pack_member(noise, MethodChoice::automatic).stored);
    // Asking for lh1 outright keeps the compressed form even when it does not shrink, unlike the
    // automatic choice.
    EXPECT_FALSE(pack_member(noise, MethodChoice::lh1).stored);
    std::vector<uint8_t> text = bytes_of(std::string(3000, 'a') + "tail");
    PackedMember packed = pack_member(text, MethodChoice::automatic);
    EXPECT_FALSE(packed.stored);
    EXPECT_LT(packed.packed.size(), 100U);
    // A small result proves little by itself, so the packed bytes must also decode to the same
    // text.
    EXPECT_TRUE(decode_with_unseal(packed.packed, static_cast<uint32_t>(text.size())).data == text);
    EXPECT_TRUE(pack_member(text, MethodChoice::stored).packed == text);
}

TEST(BuildImage, PutsMembersOneAfterAnotherAndEndsWithAZeroByte)
{
    std::vector<MemberInput> members = {{"A", bytes_of("abc"), {0, 0x21}}, {"B", {}, {0, 0x21}}};
    std::vector<uint8_t> image = build_image(members, MethodChoice::stored);
    // A with its three bytes takes 28, the empty B 25 and the end byte 1, together 54.
    ASSERT_EQ(image.size(), (24U + 1 + 3) + (24U + 1) + 1);
    EXPECT_EQ(image[0], 23);
    EXPECT_EQ(std::string(image.begin() + 25, image.begin() + 28), "abc");
    // The second header starts right after the first member's data: 25 + 3 = 28.
    EXPECT_EQ(image[28], 23);
    EXPECT_EQ(le(image, 28 + 7, 4), 0U);
    EXPECT_EQ(image.back(), 0);
}

TEST(BuildImage, TakesExactly65535BytesAndRefusesOneMore)
{
    // A one-letter name makes a 25-byte header; with the end byte the image
    // is 26 bytes plus the stored data.
    MemberInput fits{"X", random_bytes(65535 - 26), {0, 0x21}};
    // 65509 bytes of data and the 26 others make 65535.
    EXPECT_EQ(build_image({fits}, MethodChoice::stored).size(), 65535U);
    fits.data.push_back(0);
    EXPECT_EQ(message_of([&] { build_image({fits}, MethodChoice::stored); }),
              "archive image is 65536 bytes, 1 over the 65535-byte limit");
}

// Lines of text that do not repeat within the window, about a third of
// their size when packed.
std::vector<uint8_t> numbered_lines(size_t size)
{
    std::string text;
    // The products wrap at 32 bits, which is well defined for unsigned numbers, and scatter the
    // values from line to line.
    for (uint32_t line = 0; text.size() < size; ++line) {
        text += "entry " + std::to_string(line * 2654435761U % 1000003U) + ": the keyword opens member " +
                std::to_string(line * 40503U % 65521U) + "\n";
    }
    // The loop stops at or past the size, so the last line may be cut in the middle.
    text.resize(size);
    return bytes_of(text);
}

// Packed to one byte under its size, the image is refused: with its size
// when nothing is compressed, with the member whose packing passed the limit
// otherwise, since the image's size is not known then.
TEST(BuildImage, TakesAnImageOfTheLimitAndRefusesOneByteLess)
{
    // C adds a 25-byte header and the end byte after B.BIN. The refusals below name B.BIN at one
    // byte too few, so those 26 bytes must already be counted when it is packed.
    std::vector<MemberInput> members = {{"A.TXT", numbered_lines(5000), {0, 0x21}},
                                        {"B.BIN", random_bytes(3000), {0, 0x21}},
                                        {"C", {}, {0, 0x21}}};
    std::vector<MemberInput> empty = {{"A", {}, {0, 0x21}}, {"B", {}, {0, 0x21}}};
    struct Case {
        const char* name;
        // This refers to the vectors above rather than copying them, so they must outlive the
        // cases.
        const std::vector<MemberInput>& members;
        MethodChoice method;
        std::string refusal; // at one byte under the image's size
    };
    const Case cases[] = {
        {"stored", members, MethodChoice::stored,
         "archive image is {size} bytes, 1 over the {limit}-byte limit"},
        {"automatic", members, MethodChoice::automatic,
         "archive image is more than {limit} bytes, over the {limit}-byte limit (passed while packing "
         "'B.BIN')"},
        {"lh1", members, MethodChoice::lh1,
         "archive image is more than {limit} bytes, over the {limit}-byte limit (passed while packing "
         "'B.BIN')"},
        {"empty members", empty, MethodChoice::lh1,
         "archive image is {size} bytes, 1 over the {limit}-byte limit"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        // The first build, under the default limit, only tells the size. The same image must then
        // come out when the limit is exactly that size.
        std::vector<uint8_t> image = build_image(entry.members, entry.method);
        size_t size = image.size();
        EXPECT_TRUE(build_image(entry.members, entry.method, size) == image);
        std::string expected = entry.refusal;
        // Replaces each placeholder wherever it stands, since {limit} occurs twice in some
        // messages. The 6 and 7 are the lengths of the placeholders, and the digits put in cannot
        // match again, so the loops end.
        for (size_t at; (at = expected.find("{size}")) != std::string::npos;) {
            expected.replace(at, 6, std::to_string(size));
        }
        for (size_t at; (at = expected.find("{limit}")) != std::string::npos;) {
            expected.replace(at, 7, std::to_string(size - 1));
        }
        EXPECT_EQ(message_of([&] { build_image(entry.members, entry.method, size - 1); }),
                  expected);
    }
}

// Far more text than an image holds is refused once the image passes the
// limit, not after all of it is packed: only the start is compressed.
TEST(BuildImage, StopsCompressingOnceTheImagePassesTheLimit)
{
    std::vector<MemberInput> members = {{"SMALL.TXT", numbered_lines(20000), {0, 0x21}},
                                        {"BIG.TXT", numbered_lines(8 << 20), {0, 0x21}},
                                        {"LAST.TXT", numbered_lines(20000), {0, 0x21}}};
    for (MethodChoice method : {MethodChoice::automatic, MethodChoice::lh1}) {
        size_t compressed = 0;
        std::string message = message_of([&] {
            build_image(members, method, payload_capacity, [&compressed](size_t bytes) { compressed += bytes; });
        });
        EXPECT_EQ(message,
                  "archive image is more than 65535 bytes, over the 65535-byte limit (passed while "
                  "packing 'BIG.TXT')");
        // 65535 bytes hold about 200 KB of this text.
        EXPECT_LT(compressed, size_t{1} << 20);
        // More than SMALL.TXT's 20000 bytes must be reported, which shows that the callback also
        // runs for BIG.TXT.
        EXPECT_GT(compressed, 20000U);
    }
}

// A member of 2^24 bytes needs the sizes' fourth bytes: sealed for Linux,
// whose unseal reads them, it reads back whole; for DOS, whose unseal drops
// them, it is refused before anything is packed, saying why.
TEST(SealImage, LimitsAMemberByTheSizeBytesItsTargetsUnsealReads)
{
    for (const StubKind& target : stub_kinds) {
        SealPlan plan;
        plan.target = &target;
        plan.image_limit = target.largest_image;
        add_to_seal(plan, "BIG.BIN", "UTF-8").data.assign(size_t{1} << 24, 'b');
        plan.members[0].stamp = {0, 0x21};
        std::string message = message_of([&] {
            std::vector<uint8_t> image = seal_image(plan, "key", MethodChoice::stored);
            ReadLimits limits;
            limits.size_bytes = target.size_bytes;
            std::vector<MemberEntry> read =
                read_archive(image, "key", ArchiveKind::image, ReadDepth::headers, limits);
            ASSERT_EQ(read.size(), 1U);
            EXPECT_EQ(read[0].unpacked_size, uint32_t{1} << 24);
            EXPECT_EQ(read[0].packed_size, uint32_t{1} << 24);
        });
        if (target.size_bytes == four_size_bytes) {
            EXPECT_EQ(message, "(no refusal)") << target.target;
        } else {
            EXPECT_EQ(message, "BIG.BIN is 16777216 bytes, 1 over the 16777215-byte limit of a " +
                                   std::string(target.kind_name) +
                                   " (its unseal reads a member's sizes in 24 bits; a Linux one holds up to "
                                   "4294967295 bytes)")
                << target.target;
        }
    }
}

// Runs each test with the zone set to UTC, so that the local time dos_stamp packs equals the times
// written in the cases. The zone belongs to the whole process and is put back afterwards.
class DosStampTest : public testing::Test {
  protected:
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        // The value is copied before setenv, which may invalidate the pointer from getenv.
        // had_zone_ is kept apart because an empty TZ is not the same as an unset one.
        saved_ = zone != nullptr ? zone : "";
        had_zone_ = zone != nullptr;
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void TearDown() override
    {
        if (had_zone_) {
            setenv("TZ", saved_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    // timegm reads the fields as UTC whatever TZ says. Years count from 1900 and months from 0,
    // hence the two subtractions.
    static std::time_t utc(int year, int month, int day, int hour, int minute, int second)
    {
        std::tm moment{};
        moment.tm_year = year - 1900;
        moment.tm_mon = month - 1;
        moment.tm_mday = day;
        moment.tm_hour = hour;
        moment.tm_min = minute;
        moment.tm_sec = second;
        return timegm(&moment);
    }

  private:
    std::string saved_;
    bool had_zone_ = false;
};

TEST_F(DosStampTest, PacksLocalTimeInTwoSecondStepsAndClampsTheYears)
{
    struct Case {
        std::time_t moment;
        uint16_t time;
        uint16_t date;
    };
    // Time is hour << 11, minute << 5 and seconds halved; date is years since 1980 << 9, month <<
    // 5 and day. In the first case 7 seconds become 3 and the year 2000 becomes 20. Moments before
    // 1980 give its first midnight, and those after 2107 give that year's last two-second step.
    const Case cases[] = {
        {utc(2000, 1, 2, 3, 4, 7), 3 << 11 | 4 << 5 | 3, 20 << 9 | 1 << 5 | 2},
        {utc(1980, 1, 1, 0, 0, 0), 0, 0 << 9 | 1 << 5 | 1},
        {utc(2024, 12, 31, 23, 59, 59), 23 << 11 | 59 << 5 | 29, 44 << 9 | 12 << 5 | 31},
        {utc(1979, 12, 31, 23, 59, 59), 0, 1 << 5 | 1},
        {0, 0, 1 << 5 | 1},
        {utc(2108, 1, 1, 0, 0, 0), 23 << 11 | 59 << 5 | 29, 127 << 9 | 12 << 5 | 31},
    };
    for (const Case& entry : cases) {
        DosStamp stamp = dos_stamp(entry.moment);
        EXPECT_EQ(stamp.time, entry.time) << entry.moment;
        EXPECT_EQ(stamp.date, entry.date) << entry.moment;
    }
}

} // namespace
