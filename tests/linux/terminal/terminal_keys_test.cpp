// The terminal's bytes as PC key codes, and the replies to the viewer's
// queries kept apart from the keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/emulated/key_queue.h"
#include "platform/linux/terminal/terminal_keys.h"
#include "tests/emulated/key_queue_codes.h"

namespace {

// Each case feeds its bytes one at a time and compares the whole queue afterwards, so a stray
// extra code fails it as much as a missing one. Keys without a character of their own give two
// codes, 0 and then a scan code: ESC [ A becomes 0, 0x48. Several spellings may lead to one key,
// as with Home: ESC [ H, ESC O H and ESC [ 1 ~ all give 0, 0x47.
TEST(TerminalKeys, BytesAndEscapeSequencesBecomePcKeyCodes)
{
    struct Case {
        std::string bytes;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"a \r", {'a', ' ', 13}},
        {"\x7f", {8}},
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {0, 0x48, 0, 0x50, 0, 0x4D, 0, 0x4B}},
        {"\x1bOA\x1b[H\x1b[F\x1bOH\x1bOF", {0, 0x48, 0, 0x47, 0, 0x4F, 0, 0x47, 0, 0x4F}},
        {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~\x1b[1~\x1b[4~",
         {0, 0x49, 0, 0x51, 0, 0x52, 0, 0x53, 0, 0x47, 0, 0x4F}},
        {"\x1bOP\x1bOS\x1b[15~\x1b[17~\x1b[21~", {0, 0x3B, 0, 0x3E, 0, 0x3F, 0, 0x40, 0, 0x44}},
        {"\x1b[23~\x1b[24~\x1b[[A\x1b[[E", {0, 0x85, 0, 0x86, 0, 0x3B, 0, 0x3F}},
        {"\x1b[1;5A", {0, 0x48}},   // modifiers are not told apart
        {"\x1b[99~\x1b[Xq", {'q'}}, // unknown sequences are dropped
        {"\x1bx", {27, 'x'}},       // Alt+x on most terminals
        {"\x1b\x1b[A", {27, 0, 0x48}},
    };
    for (const Case& c : cases) {
        host_viewer::key_queue_clear();
        for (char byte : c.bytes) {
            host_viewer::terminal_decoder_feed(static_cast<uint8_t>(byte));
        }
        // The decoder carries its state from byte to byte and from case to case. Nothing pending
        // here means the next case does not begin in the middle of a sequence.
        EXPECT_FALSE(host_viewer::terminal_decoder_pending()) << c.bytes;
        EXPECT_EQ(key_queue_test::take_all_codes(), c.codes) << c.bytes;
    }
}

// The byte 0x1B is both the Escape key and the start of every sequence, so the decoder holds it
// back until another byte or the timeout decides.
TEST(TerminalKeys, ALoneEscapeIsTheEscapeKeyWhenNothingFollows)
{
    host_viewer::key_queue_clear();
    host_viewer::terminal_decoder_feed(0x1B);
    // Nothing is queued yet, but the pending state tells the caller that a timeout is still owed.
    EXPECT_TRUE(host_viewer::key_queue_empty());
    EXPECT_TRUE(host_viewer::terminal_decoder_pending());
    host_viewer::terminal_decoder_timeout();
    EXPECT_EQ(key_queue_test::take_all_codes(), std::vector<int>{27});
    // A cut sequence is dropped.
    host_viewer::terminal_decoder_feed(0x1B);
    // ESC [ 5 is Page Up without its final ~. The timeout releases none of the three bytes as
    // keys, unlike the lone escape above.
    host_viewer::terminal_decoder_feed('[');
    host_viewer::terminal_decoder_feed('5');
    host_viewer::terminal_decoder_timeout();
    EXPECT_TRUE(host_viewer::key_queue_empty());
    EXPECT_FALSE(host_viewer::terminal_decoder_pending());
}

// The mark travels beside the code and does not replace it: Ctrl+C still arrives as 3, while
// Ctrl+D, code 4, arrives unmarked.
TEST(TerminalKeys, OnlyCtrlCIsMarkedAsAnInterruption)
{
    host_viewer::key_queue_clear();
    for (uint8_t byte : {uint8_t{3}, uint8_t{'c'}, uint8_t{4}}) {
        host_viewer::terminal_decoder_feed(byte);
    }
    std::vector<bool> interrupts;
    EXPECT_EQ(key_queue_test::take_all_codes(&interrupts), (std::vector<int>{3, 'c', 4}));
    EXPECT_EQ(interrupts, (std::vector<bool>{true, false, false}));
}

// Clears neither the queue nor the replies, so a test resets both itself before the first call.
void feed_terminal(const std::string& bytes)
{
    for (char byte : bytes) {
        host_viewer::terminal_decoder_feed(static_cast<uint8_t>(byte));
    }
}

// A reply may change only the recorded answers and a key only the queue, even when both come in
// one stream. In the attributes reply ESC [ ? ... c the first number is the class and 4 among the
// later ones means sixel, so ?62;4 has it and ?4;6 does not. A kitty OK counts only when it comes
// before that reply.
TEST(TerminalReplies, RepliesToOurQueriesAreKeptApartFromKeys)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> codes; // the keys among them
        // 1 once a complete ESC [ ? ... c has been read, 0 otherwise; the form with > in place of
        // ? does not count.
        int device_attributes;
        bool sixel;
        bool kitty;
    };
    const Case cases[] = {
        {"xterm as a VT340", "\x1b[?63;1;2;4;6;9;15;22c", {}, 1, true, false},
        {"no sixel", "\x1b[?62;1;2;6;22c", {}, 1, false, false},
        {"4 as the class is no sixel", "\x1b[?4;6c", {}, 1, false, false},
        {"kitty before the attributes", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", {}, 1, false, true},
        {"kitty's error is no graphics", "\x1b_Gi=31;ENOENT:bad\x1b\\\x1b[?62;c", {}, 1, false, false},
        {"kitty after the attributes is late", "\x1b[?62;4c\x1b_Gi=31;OK\x1b\\", {}, 1, true, false},
        {"keys around the replies stay keys", "a\x1b[?62;4cb\x1b[A", {'a', 'b', 0, 0x48}, 1, true, false},
        {"other strings are dropped", "\x1bP1$r0m\x1b\\\x1b]11;rgb:0/0/0\x07q", {'q'}, 0, false, false},
        {"a cancelled string", "\x1b_Gabc\x18z", {'z'}, 0, false, false},
        {"a reply with another prefix", "\x1b[>41;379;0c", {}, 0, false, false},
    };
    for (const Case& c : cases) {
        host_viewer::key_queue_clear();
        // The replies outlive a case: without this the sixel answer of the first case would still
        // be set in the second.
        host_viewer::terminal_replies_forget();
        feed_terminal(c.bytes);
        EXPECT_FALSE(host_viewer::terminal_decoder_pending()) << c.what;
        EXPECT_EQ(key_queue_test::take_all_codes(), c.codes) << c.what;
        const host_viewer::TerminalReplies& replies = host_viewer::terminal_replies();
        EXPECT_EQ(replies.device_attributes, c.device_attributes) << c.what;
        EXPECT_EQ(replies.sixel, c.sixel) << c.what;
        EXPECT_EQ(replies.kitty_graphics, c.kitty) << c.what;
    }
}

// The reports ending in t give the height before the width, so 4;960;1280 is a text area 1280 wide
// and 960 high. The one ending in S gives the width first, after an item number and a status; item
// 1 must not touch the limits that item 2 sets.
TEST(TerminalReplies, SizesInPixelsAndTheLargestSixelImage)
{
    host_viewer::key_queue_clear();
    host_viewer::terminal_replies_forget();
    feed_terminal("\x1b[4;960;1280t\x1b[6;20;10t\x1b[?2;0;1000;1000S\x1b[?1;0;16S");
    // This reference is read again after the replies are forgotten below, which works because they
    // are reset in place in the same object.
    const host_viewer::TerminalReplies& replies = host_viewer::terminal_replies();
    EXPECT_EQ(replies.text_area_width, 1280);
    EXPECT_EQ(replies.text_area_height, 960);
    EXPECT_EQ(replies.cell_width, 10);
    EXPECT_EQ(replies.cell_height, 20);
    EXPECT_EQ(replies.graphics_max_width, 1000);
    EXPECT_EQ(replies.graphics_max_height, 1000);
    EXPECT_TRUE(host_viewer::key_queue_empty());
    // A failed report keeps the limit unknown; huge numbers do not overflow.
    host_viewer::terminal_replies_forget();
    // The status 3 marks the failure, so the width stays 0. The height does not fit an int, and
    // the test asks only that it stay positive and that the 7 after it is still read correctly.
    feed_terminal("\x1b[?2;3;0S\x1b[4;99999999999;7t");
    EXPECT_EQ(replies.graphics_max_width, 0);
    EXPECT_GT(replies.text_area_height, 0);
    EXPECT_EQ(replies.text_area_width, 7);
}

// These three bytes after an escape open a string, but Alt with the same character sends the same
// two bytes. When the timeout comes right after them, both are given back as keys; a sequence cut
// later is dropped instead.
TEST(TerminalReplies, AltWithBracketsStaysAKeyWhenNothingFollows)
{
    for (uint8_t intro : {uint8_t{'_'}, uint8_t{'P'}, uint8_t{']'}}) {
        host_viewer::key_queue_clear();
        host_viewer::terminal_decoder_feed(0x1B);
        host_viewer::terminal_decoder_feed(intro);
        EXPECT_TRUE(host_viewer::terminal_decoder_pending());
        host_viewer::terminal_decoder_timeout();
        EXPECT_EQ(key_queue_test::take_all_codes(), (std::vector<int>{27, intro}));
    }
}

} // namespace
