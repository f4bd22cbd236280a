// seal's copy of the extractor keeps its state records a thread's own: what
// one thread does with its cursor, cipher, decoder and walk leaves another's
// as they were, so that seal's self-check reads members on several at once.
#include <gtest/gtest.h>

#include <string_view>
#include <thread>
#include <vector>

#include "archive/cipher.h"
#include "extractor/archive_walk.h"
#include "extractor/lh1_decoder.h"
#include "extractor/payload.h"

namespace {

std::vector<uint8_t> counting_bytes(size_t size, unsigned step)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * step);
    }
    return bytes;
}

std::vector<uint8_t> enciphered(std::vector<uint8_t> plain, std::string_view keyword)
{
    encipher_image(plain, keyword);
    return plain;
}

TEST(ThreadState, AThreadStartsWithItsOwnRecordsAndLeavesOthersAsTheyWere)
{
    std::vector<uint8_t> here = counting_bytes(8, 1);
    payload_use(here.data(), static_cast<uint32_t>(here.size()));
    payload_cursor.position = 5;
    lh1_decoder.window[lh1_first_position] = 0x11;
    archive_walk.header.packed_size = 77;

    PayloadCursor cursor_there{};
    uint8_t window_there = 0xFF;
    uint32_t packed_size_there = 0xFFFF;
    std::thread([&] {
        cursor_there = payload_cursor;
        window_there = lh1_decoder.window[lh1_first_position];
        packed_size_there = archive_walk.header.packed_size;
        std::vector<uint8_t> there = counting_bytes(4, 3);
        payload_use(there.data(), static_cast<uint32_t>(there.size()));
        payload_cursor.position = 1;
        lh1_decoder.window[lh1_first_position] = 0x22;
        archive_walk.header.packed_size = 99;
    }).join();

    // The thread's records were as at a program's start.
    EXPECT_EQ(cursor_there.image, payload_area.image);
    EXPECT_EQ(cursor_there.position, 0U);
    EXPECT_FALSE(cursor_there.length_given);
    EXPECT_EQ(window_there, 0);
    EXPECT_EQ(packed_size_there, 0U);
    // This one's are as it left them.
    EXPECT_EQ(payload_cursor.image, here.data());
    EXPECT_EQ(payload_cursor.position, 5U);
    EXPECT_EQ(payload_length(), here.size());
    EXPECT_EQ(lh1_decoder.window[lh1_first_position], 0x11);
    EXPECT_EQ(archive_walk.header.packed_size, 77U);
    payload_use_area();
}

// The cipher keeps the keyword's place and its running sum between blocks:
// another thread's deciphering, with another keyword, between this one's
// blocks changes neither.
TEST(ThreadState, AnotherThreadsDecipheringLeavesThisOnesBetweenBlocks)
{
    const std::vector<uint8_t> plain = counting_bytes(3 * payload_block_size + 5, 7);
    std::vector<uint8_t> image = enciphered(plain, "key");
    payload_use(image.data(), static_cast<uint32_t>(image.size()));
    begin_decipher("key", 3);
    walk_begin();
    std::vector<uint8_t> read;
    while (read.size() < payload_block_size + 10) {
        read.push_back(static_cast<uint8_t>(read_payload_byte()));
    }

    std::vector<uint8_t> read_there;
    std::thread([&] {
        std::vector<uint8_t> other = enciphered(counting_bytes(2 * payload_block_size, 5), "another keyword");
        payload_use(other.data(), static_cast<uint32_t>(other.size()));
        decipher_payload("another keyword", 15);
        walk_begin();
        read_there.resize(other.size());
        read_payload_bytes(read_there.data(), static_cast<uint16_t>(other.size()));
    }).join();

    while (read.size() < plain.size()) {
        read.push_back(static_cast<uint8_t>(read_payload_byte()));
    }
    EXPECT_EQ(read, plain);
    EXPECT_FALSE(payload_cursor.overrun);
    EXPECT_EQ(read_there, counting_bytes(2 * payload_block_size, 5));
    payload_use_area();
}

// A stored member's bytes are handed out a run at a time from a buffer: the
// run a sink holds stays as it was while another thread copies a member.
TEST(ThreadState, ARunHandedOutStaysWhileAnotherThreadCopiesItsMember)
{
    const std::vector<uint8_t> here = counting_bytes(1000, 1);
    std::vector<uint8_t> image = here;
    payload_use(image.data(), static_cast<uint32_t>(image.size()));
    begin_decipher(nullptr, 0);
    walk_begin();
    struct Seen {
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> there;
    } seen;
    ByteSink sink = {[](void* context, const uint8_t* bytes, uint16_t count) {
                         auto* held = static_cast<Seen*>(context);
                         if (held->bytes.empty()) {
                             std::thread([held] {
                                 std::vector<uint8_t> other(1000, 0xEE);
                                 payload_use(other.data(), static_cast<uint32_t>(other.size()));
                                 begin_decipher(nullptr, 0);
                                 walk_begin();
                                 ByteSink kept = {[](void* into, const uint8_t* run, uint16_t size) {
                                                      auto* there = static_cast<std::vector<uint8_t>*>(into);
                                                      there->insert(there->end(), run, run + size);
                                                  },
                                                  &held->there};
                                 copy_stored(static_cast<uint32_t>(other.size()), &kept);
                             }).join();
                         }
                         held->bytes.insert(held->bytes.end(), bytes, bytes + count);
                     },
                     &seen};
    copy_stored(static_cast<uint32_t>(here.size()), &sink);
    EXPECT_EQ(seen.bytes, here);
    EXPECT_EQ(seen.there, std::vector<uint8_t>(1000, 0xEE));
    payload_use_area();
}

} // namespace
