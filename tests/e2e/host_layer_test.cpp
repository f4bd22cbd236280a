// The Linux host layer's own pieces: the console's charset conversion, the
// terminal's escape sequences and the window's keys as PC key codes, the
// window's scaling and palette, and the platform operations that need no
// display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/console/terminal_charset.h"
#include "platform/linux/viewer/host_viewer.h"
#include "platform/emulated/key_queue.h"
#include "platform/linux/terminal/stdin_keys.h"
#include "platform/linux/terminal/terminal.h"
#include "platform/linux/terminal/terminal_display.h"
#include "platform/linux/window/window.h"
#include "platform/viewer_platform.h"

namespace {

// Passes the text through the converter byte by byte, as a console receives it. put and finish
// return how many bytes they wrote to out, which may be none while a lead byte waits for its
// partner. finish settles a lead byte still held at the end: for "ok\x83" put gives "ok" and
// finish the "?".
std::string to_terminal(const char* charset, const std::string& shift_jis)
{
    host_console::ShiftJisToTerminal converter;
    EXPECT_TRUE(converter.open(charset));
    std::string shown;
    char out[host_console::ShiftJisToTerminal::max_output];
    for (char byte : shift_jis) {
        // char may be signed, so the cast keeps a byte such as 0x83 from arriving as a negative
        // number.
        shown.append(out, converter.put(static_cast<uint8_t>(byte), out));
    }
    shown.append(out, converter.finish(out));
    return shown;
}

TEST(TerminalCharset, ConvertsShiftJisOneCharacterAtATime)
{
    struct Case {
        const char* what;
        const char* charset;
        std::string input;
        std::string shown;
    };
    // A pair that cannot be shown gives one question mark, not one per byte. A line feed after a
    // lead byte is not swallowed as its second half: "\x83\n" becomes "?" and the line feed.
    const Case cases[] = {
        {"ASCII and control bytes pass", "UTF-8", "Push\r\n\t", "Push\r\n\t"},
        {"a double-byte pair", "UTF-8", "\x83\x41\x82\xA0", "\xE3\x82\xA2\xE3\x81\x82"},
        {"the Japanese prompt", "UTF-8", "\x83\x72\x83\x66\x83\x49\x81\x42\n",
         "\xE3\x83\x93\xE3\x83\x87\xE3\x82\xAA\xE3\x80\x82\n"},
        {"half-width katakana", "UTF-8", "\xB1", "\xEF\xBD\xB1"},
        {"a lead byte before a line feed", "UTF-8", "\x83\n", "?\n"},
        {"a lead byte at the very end", "UTF-8", "ok\x83", "ok?"},
        {"an unassigned pair", "UTF-8", "\x85\x40", "?"},
        {"to EUC-JP", "EUC-JP", "\x83\x41", "\xA5\xA2"},
        {"a character ASCII lacks", "ANSI_X3.4-1968", "a\x83\x41z", "a?z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_terminal(c.charset, c.input), c.shown) << c.what;
    }
}

// Restores the three locale variables after each test that changes them, so that later tests in
// the same process don't inherit its locale. A variable that was unset comes back as an empty
// string, which the locale lookup treats like an unset one.
class Environment : public ::testing::Test {
  protected:
    void SetUp() override
    {
        for (const char* name : names_) {
            const char* value = std::getenv(name);
            // A null pointer from getenv must not reach std::string, hence the replacement by an
            // empty string.
            saved_.emplace_back(value != nullptr ? value : "");
        }
    }
    void TearDown() override
    {
        for (std::size_t i = 0; i < 3; ++i) {
            setenv(names_[i], saved_[i].c_str(), 1);
        }
    }
    // An empty argument stands for a variable that is not set, so a case can show which of the
    // three decides.
    static void set_locale(const char* all, const char* ctype, const char* lang)
    {
        setenv("LC_ALL", all, 1);
        setenv("LC_CTYPE", ctype, 1);
        setenv("LANG", lang, 1);
    }

  private:
    const char* names_[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    // Runs parallel to names_: saved_[i] is the former value of names_[i], and TearDown relies on
    // that order.
    std::vector<std::string> saved_;
};

TEST_F(Environment, LocaleCharsetFromTheFirstSetVariable)
{
    struct Case {
        const char* all;
        const char* ctype;
        const char* lang;
        const char* charset;
    };
    // The charset is the part of the locale name after the dot and before any "@":
    // "ja_JP.SJIS@cjk" gives "SJIS". Without such a part the answer is ASCII under its formal
    // name, ANSI_X3.4-1968.
    const Case cases[] = {
        {"C.UTF-8", "", "ja_JP.SJIS", "UTF-8"}, // installed locale
        {"", "", "ja_JP.UTF-8", "UTF-8"},       // not installed: from its name
        {"", "ja_JP.SJIS@cjk", "C", "SJIS"},    // LC_CTYPE before LANG, modifier dropped
        {"", "", "ja_JP", "ANSI_X3.4-1968"},    // no charset in the name
        {"", "", "", "ANSI_X3.4-1968"},
    };
    for (const Case& c : cases) {
        set_locale(c.all, c.ctype, c.lang);
        EXPECT_STREQ(host_console::locale_charset(), c.charset) << c.all << "|" << c.ctype << "|" << c.lang;
    }
}

// Case does not matter and several spellings count, but the whole name must match: "SJISX" is
// refused although it begins with a known name.
TEST(TerminalCharset, KnowsTheNamesOfShiftJis)
{
    for (const char* name : {"SHIFT_JIS", "Shift-JIS", "sjis", "CP932", "WINDOWS-31J", "MS_KANJI"}) {
        EXPECT_TRUE(host_console::is_shift_jis_charset(name)) << name;
    }
    for (const char* name : {"UTF-8", "EUC-JP", "ANSI_X3.4-1968", "", "SJISX"}) {
        EXPECT_FALSE(host_console::is_shift_jis_charset(name)) << name;
    }
}

TEST_F(Environment, DoubleByteConsoleWhenTheLocaleIsJapanese)
{
    struct Case {
        const char* all;
        const char* ctype;
        const char* lang;
        bool japanese;
    };
    // Japanese only where the console shows it: a Japanese locale whose
    // charset is UTF-8 or Shift_JIS (any other gets ASCII, see console_charset).
    const Case cases[] = {
        {"ja_JP.UTF-8", "", "", true},   {"", "", "ja.utf8", true},
        {"", "ja.SJIS", "", true},       {"", "", "ja_JP", false},
        {"", "", "ja", false},           {"", "", "ja_JP.eucJP", false},
        {"C", "", "ja_JP.UTF-8", false}, {"", "", "jam", false},
        {"", "", "en_US.UTF-8", false},  {"", "", "", false},
    };
    // LC_ALL decides first, so "C" there overrules a Japanese LANG. The language must be exactly
    // "ja", which "jam" is not, and a bare "ja" or "ja_JP" fails because it names no charset.
    for (const Case& c : cases) {
        set_locale(c.all, c.ctype, c.lang);
        EXPECT_EQ(is_dbcs_console(), c.japanese) << c.all << "|" << c.ctype << "|" << c.lang;
    }
}

// Empties the key queue, which the tests share, and returns the codes in the order they were
// queued. If interrupts is given, it gains one flag per code at the same position; flags already
// in it are kept.
std::vector<int> take_all_codes(std::vector<bool>* interrupts = nullptr)
{
    std::vector<int> codes;
    while (!host_viewer::key_queue_empty()) {
        const host_viewer::QueuedKey key = host_viewer::key_queue_pop();
        codes.push_back(key.code);
        if (interrupts != nullptr) {
            interrupts->push_back(key.interrupts);
        }
    }
    return codes;
}

TEST(TerminalKeys, BytesAndEscapeSequencesBecomePcKeyCodes)
{
    struct Case {
        std::string bytes;
        std::vector<int> codes;
    };
    // An extended key is two codes, a 0 and then its scan code, so the up arrow is 0, 0x48. The
    // numbers in the function key sequences have gaps: 15 is F5 (0x3F), but 17 is F6 (0x40). F11
    // and F12 do not follow on from F10's 0x44; they are 0x85 and 0x86.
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
        // The queue outlives a case, so keys left by a failed one would be counted in the next.
        host_viewer::key_queue_clear();
        for (char byte : c.bytes) {
            host_viewer::terminal_decoder_feed(static_cast<uint8_t>(byte));
        }
        // A finished sequence must leave the decoder idle. Otherwise the first bytes of the next
        // case would be read as its continuation.
        EXPECT_FALSE(host_viewer::terminal_decoder_pending()) << c.bytes;
        EXPECT_EQ(take_all_codes(), c.codes) << c.bytes;
    }
}

// The byte 0x1B is both the Escape key and the start of the sequences, so the decoder holds it
// back until another byte or the timeout settles which it is.
TEST(TerminalKeys, ALoneEscapeIsTheEscapeKeyWhenNothingFollows)
{
    host_viewer::key_queue_clear();
    host_viewer::terminal_decoder_feed(0x1B);
    EXPECT_TRUE(host_viewer::key_queue_empty());
    EXPECT_TRUE(host_viewer::terminal_decoder_pending());
    host_viewer::terminal_decoder_timeout();
    EXPECT_EQ(take_all_codes(), std::vector<int>{27});
    // A cut sequence is dropped.
    host_viewer::terminal_decoder_feed(0x1B);
    // After ESC [ the bytes can no longer be separate keys, so the timeout discards all three
    // rather than giving 27, '[' and '5'.
    host_viewer::terminal_decoder_feed('[');
    host_viewer::terminal_decoder_feed('5');
    host_viewer::terminal_decoder_timeout();
    EXPECT_TRUE(host_viewer::key_queue_empty());
    EXPECT_FALSE(host_viewer::terminal_decoder_pending());
}

// The flag travels with the queued key, and not every control byte sets it: 4, which is Ctrl-D, is
// an ordinary key.
TEST(TerminalKeys, OnlyCtrlCIsMarkedAsAnInterruption)
{
    host_viewer::key_queue_clear();
    for (uint8_t byte : {uint8_t{3}, uint8_t{'c'}, uint8_t{4}}) {
        host_viewer::terminal_decoder_feed(byte);
    }
    std::vector<bool> interrupts;
    EXPECT_EQ(take_all_codes(&interrupts), (std::vector<int>{3, 'c', 4}));
    EXPECT_EQ(interrupts, (std::vector<bool>{true, false, false}));
}

// Feeds the bytes without a timeout at the end, so an unfinished sequence stays pending in the
// decoder.
void feed_terminal(const std::string& bytes)
{
    for (char byte : bytes) {
        host_viewer::terminal_decoder_feed(static_cast<uint8_t>(byte));
    }
}

TEST(TerminalReplies, RepliesToOurQueriesAreKeptApartFromKeys)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> codes; // the keys among them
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
        // The replies gather in shared state, so without this a sixel or kitty answer from one
        // case would still be set in the next.
        host_viewer::terminal_replies_forget();
        feed_terminal(c.bytes);
        EXPECT_FALSE(host_viewer::terminal_decoder_pending()) << c.what;
        EXPECT_EQ(take_all_codes(), c.codes) << c.what;
        const host_viewer::TerminalReplies& replies = host_viewer::terminal_replies();
        EXPECT_EQ(replies.device_attributes, c.device_attributes) << c.what;
        EXPECT_EQ(replies.sixel, c.sixel) << c.what;
        EXPECT_EQ(replies.kitty_graphics, c.kitty) << c.what;
    }
}

TEST(TerminalReplies, SizesInPixelsAndTheLargestSixelImage)
{
    host_viewer::key_queue_clear();
    host_viewer::terminal_replies_forget();
    // The reports ending in t give the height before the width, so 4;960;1280 is an area 1280 wide
    // and 960 high. The one ending in S gives the width first. The last report is about item 1,
    // not item 2, so its 16 must not change the image limits.
    feed_terminal("\x1b[4;960;1280t\x1b[6;20;10t\x1b[?2;0;1000;1000S\x1b[?1;0;16S");
    // This reference is read again after the replies are forgotten and new ones arrive, so
    // forgetting must reset the same object in place.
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
    // The 3 in the second place marks the failure. The long height exceeds a 32-bit int, so the
    // test asks only for a positive result, and the width after it must still be read as 7.
    feed_terminal("\x1b[?2;3;0S\x1b[4;99999999999;7t");
    EXPECT_EQ(replies.graphics_max_width, 0);
    EXPECT_GT(replies.text_area_height, 0);
    EXPECT_EQ(replies.text_area_width, 7);
}

// ESC followed by one of these characters begins a string from the terminal, but Alt with the same
// key sends the same two bytes. When nothing follows, the timeout takes them for keys and gives
// both codes, unlike a cut ESC [ sequence, which is dropped.
TEST(TerminalReplies, AltWithBracketsStaysAKeyWhenNothingFollows)
{
    for (uint8_t intro : {uint8_t{'_'}, uint8_t{'P'}, uint8_t{']'}}) {
        host_viewer::key_queue_clear();
        host_viewer::terminal_decoder_feed(0x1B);
        host_viewer::terminal_decoder_feed(intro);
        EXPECT_TRUE(host_viewer::terminal_decoder_pending());
        host_viewer::terminal_decoder_timeout();
        EXPECT_EQ(take_all_codes(), (std::vector<int>{27, intro}));
    }
}

TEST(TerminalDisplay, LargestWholeScaleThatFitsTheTerminal)
{
    using host_viewer::TerminalGraphics;
    struct Case {
        const char* what;
        TerminalGraphics kind;
        host_viewer::TerminalSize size;
        host_viewer::TerminalReplies replies;
        int scale;
    };
    // The default values mean that the terminal has reported nothing. Each set of replies below
    // starts from them and fills in one kind of size, which shows that source at work alone.
    host_viewer::TerminalReplies none;
    host_viewer::TerminalReplies text_area = none;
    text_area.text_area_width = 1920;
    text_area.text_area_height = 1080;
    host_viewer::TerminalReplies cells = none;
    cells.cell_width = 10;
    cells.cell_height = 20;
    host_viewer::TerminalReplies limited = none;
    limited.graphics_max_width = 1000;
    limited.graphics_max_height = 1000;
    host_viewer::TerminalReplies small_images = none;
    small_images.graphics_max_width = 600;
    small_images.graphics_max_height = 1000;
    // The scale is the smaller of width / 640 and height / 480, rounded down, and 0 means that the
    // display does not fit. Sixel first gives up one text row: 960 pixels in 48 rows make a row of
    // 20, which leaves 940, too few for twice 480, while 980 in 49 rows leave exactly 960. Cells
    // of 10 x 20 in 200 columns and 100 rows give 2000 x 2000, hence 3. With no sizes known the
    // scale is 1, not 0.
    const Case cases[] = {
        {"kitty, exactly 2x", TerminalGraphics::kitty, {128, 48, 1280, 960}, none, 2},
        {"sixel keeps a text row free", TerminalGraphics::sixel, {128, 48, 1280, 960}, none, 1},
        {"sixel with room for the row", TerminalGraphics::sixel, {128, 49, 1280, 980}, none, 2},
        {"too low for 480 lines", TerminalGraphics::kitty, {80, 24, 640, 384}, none, 0},
        {"too narrow for 640 columns", TerminalGraphics::kitty, {80, 60, 639, 960}, none, 0},
        {"xterm's 80 x 24, its text row kept", TerminalGraphics::sixel, {80, 24, 484, 316}, none, 0},
        {"480 lines, but none left for the row", TerminalGraphics::sixel, {80, 30, 640, 480}, none, 0},
        {"no pixels known at all", TerminalGraphics::sixel, {80, 24, 0, 0}, none, 1},
        {"the text area from CSI 14 t", TerminalGraphics::kitty, {192, 54, 0, 0}, text_area, 2},
        {"cells from CSI 16 t", TerminalGraphics::kitty, {200, 100, 0, 0}, cells, 3},
        {"the largest sixel image", TerminalGraphics::sixel, {400, 150, 4000, 3000}, limited, 1},
        {"kitty knows no sixel limit", TerminalGraphics::kitty, {400, 150, 4000, 3000}, limited, 6},
        {"a sixel limit under 640 x 480", TerminalGraphics::sixel, {400, 150, 4000, 3000}, small_images, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host_viewer::terminal_scale(host_viewer::terminal_room(c.kind, c.size, c.replies)), c.scale)
            << c.what;
    }
}

TEST(TerminalDisplay, TooSmallSaysWhatTheTerminalLacks)
{
    using host_viewer::TerminalGraphics;
    struct Case {
        TerminalGraphics kind;
        host_viewer::TerminalSize size;
        int graphics_max_width;
        const char* said;
    };
    // In the first case a text row is 316 / 24 = 13 pixels high, so the height needed is 480 + 13
    // = 493; kitty needs no such row. In the last case the window is large enough and the image
    // limit is what fails. Only its width was reported, so the height given is the terminal's own
    // 1200.
    const Case cases[] = {
        {TerminalGraphics::sixel,
         {80, 24, 484, 316},
         0,
         "the terminal is too small: it has 484 x 316 pixels (80 x 24 characters) and the display needs 640 "
         "x 493 "
         "(640 x 480 and a text row); make the window larger or the font smaller"},
        {TerminalGraphics::kitty,
         {80, 24, 484, 316},
         0,
         "the terminal is too small: it has 484 x 316 pixels (80 x 24 characters) and the display needs 640 "
         "x 480; "
         "make the window larger or the font smaller"},
        {TerminalGraphics::sixel,
         {200, 60, 2000, 1200},
         600,
         "the terminal draws sixel images of at most 600 x 1200 pixels and the display needs 640 x 480; "
         "raise that "
         "limit (xterm: its maxGraphicSize resource)"},
    };
    for (const Case& c : cases) {
        host_viewer::TerminalReplies replies;
        replies.graphics_max_width = c.graphics_max_width;
        const host_viewer::TerminalRoom room = host_viewer::terminal_room(c.kind, c.size, replies);
        // The description is meant for a room with scale 0, so the case must first prove to be
        // one.
        ASSERT_EQ(host_viewer::terminal_scale(room), 0) << c.said;
        char text[300];
        host_viewer::describe_too_small(room, c.size, text, sizeof text);
        EXPECT_STREQ(text, c.said);
    }
}

TEST(TerminalDisplay, ChoiceNamesFromTheEnvironment)
{
    using host_viewer::DisplayChoice;
    struct Case {
        const char* value;
        bool valid;
        DisplayChoice choice;
    };
    // Names must match exactly, in lower case and without blanks around them. An unset variable
    // and an empty one both mean the automatic choice.
    const Case cases[] = {
        {nullptr, true, DisplayChoice::automatic},  {"", true, DisplayChoice::automatic},
        {"auto", true, DisplayChoice::automatic},   {"window", true, DisplayChoice::window},
        {"sixel", true, DisplayChoice::sixel},      {"kitty", true, DisplayChoice::kitty},
        {"Sixel", false, DisplayChoice::automatic}, {"sixel ", false, DisplayChoice::automatic},
        {"x11", false, DisplayChoice::automatic},
    };
    for (const Case& c : cases) {
        DisplayChoice choice = DisplayChoice::automatic;
        EXPECT_EQ(host_viewer::parse_display_choice(c.value, choice), c.valid)
            << (c.value ? c.value : "(unset)");
        // After a refusal only the return value is checked; what the function leaves in choice is
        // not laid down here.
        if (c.valid) {
            EXPECT_EQ(choice, c.choice) << c.value;
        }
    }
}

// An extended key needs two places. If its leading 0 were stored alone in the last one, the next
// key read would be taken for a scan code. Dropping both codes leaves that place free, and the
// plain key 0xEE then takes it.
TEST(KeyQueue, KeepsOrderAndNeverSplitsAnExtendedKeyWhenFull)
{
    host_viewer::key_queue_clear();
    for (int i = 0; i < host_viewer::key_queue_capacity - 1; ++i) {
        host_viewer::key_queue_push(static_cast<uint8_t>(i));
    }
    host_viewer::key_queue_push_extended(0x48); // one place left: both codes dropped
    host_viewer::key_queue_push(0xEE);
    host_viewer::key_queue_push(0xEF); // full: dropped
    const std::vector<int> codes = take_all_codes();
    ASSERT_EQ(codes.size(), static_cast<std::size_t>(host_viewer::key_queue_capacity));
    for (int i = 0; i < host_viewer::key_queue_capacity - 1; ++i) {
        // The pushes above cut the counter to a byte, so the expected code is cut in the same way.
        EXPECT_EQ(codes[static_cast<std::size_t>(i)], i & 0xFF);
    }
    EXPECT_EQ(codes.back(), 0xEE);
}

TEST(WindowKeys, KeyPressesBecomePcKeyCodes)
{
    struct Case {
        SDL_Keycode key;
        uint16_t modifiers;
        bool handled;
        std::vector<int> codes;
    };
    // False with nothing queued means that the key press is not translated here: plain letters, a
    // shifted space, and keypad 8 while Num Lock makes it a digit. Without Num Lock the same
    // keypad key is the up arrow. Ctrl with a letter gives its place in the alphabet, 1 for a and
    // 26 for z, and Shift+Tab becomes the extended code 0x0F.
    const Case cases[] = {
        {SDLK_UP, 0, true, {0, 0x48}},
        {SDLK_DOWN, 0, true, {0, 0x50}},
        {SDLK_LEFT, 0, true, {0, 0x4B}},
        {SDLK_RIGHT, 0, true, {0, 0x4D}},
        {SDLK_PAGEUP, 0, true, {0, 0x49}},
        {SDLK_PAGEDOWN, 0, true, {0, 0x51}},
        {SDLK_HOME, 0, true, {0, 0x47}},
        {SDLK_END, 0, true, {0, 0x4F}},
        {SDLK_INSERT, 0, true, {0, 0x52}},
        {SDLK_DELETE, 0, true, {0, 0x53}},
        {SDLK_F1, 0, true, {0, 0x3B}},
        {SDLK_F10, 0, true, {0, 0x44}},
        {SDLK_F11, 0, true, {0, 0x85}},
        {SDLK_F12, 0, true, {0, 0x86}},
        {SDLK_RETURN, 0, true, {13}},
        {SDLK_KP_ENTER, 0, true, {13}},
        {SDLK_ESCAPE, 0, true, {27}},
        {SDLK_BACKSPACE, 0, true, {8}},
        {SDLK_TAB, 0, true, {9}},
        {SDLK_TAB, KMOD_LSHIFT, true, {0, 0x0F}},
        {SDLK_a, KMOD_LCTRL, true, {1}},
        {SDLK_z, KMOD_RCTRL, true, {26}},
        {SDLK_KP_8, 0, true, {0, 0x48}},
        {SDLK_KP_8, KMOD_NUM, false, {}},
        {SDLK_a, 0, false, {}},
        {SDLK_SPACE, KMOD_LSHIFT, false, {}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that an unhandled key is seen to queue nothing.
        host_viewer::key_queue_clear();
        EXPECT_EQ(host_viewer::push_codes_of_key(c.key, c.modifiers), c.handled) << SDL_GetKeyName(c.key);
        EXPECT_EQ(take_all_codes(), c.codes) << SDL_GetKeyName(c.key);
    }
}

// Both keys must arrive as the single code 3 with the flag set, just as the terminal decoder
// delivers byte 3, so a reader of the queue need not know where the key came from.
TEST(WindowKeys, CtrlCAndCtrlBreakAreInterruptions)
{
    for (SDL_Keycode key : {SDLK_c, SDLK_PAUSE}) {
        host_viewer::key_queue_clear();
        ASSERT_TRUE(host_viewer::push_codes_of_key(key, KMOD_LCTRL));
        std::vector<bool> interrupts;
        EXPECT_EQ(take_all_codes(&interrupts), std::vector<int>{3});
        EXPECT_EQ(interrupts, std::vector<bool>{true});
    }
}

TEST(Window, LargestWholeScaleThatFits)
{
    struct Case {
        int width, height, scale;
    };
    // The scale is the smaller of width / 640 and height / 480, rounded down: 3840 x 2160 allows 6
    // across but 4 down, so 4. Unlike terminal_scale it does not fall below 1, as 300 x 200 shows.
    const Case cases[] = {
        {640, 480, 1},   {1279, 960, 1},  {1280, 959, 1}, {1280, 960, 2},
        {1920, 1080, 2}, {3840, 2160, 4}, {300, 200, 1},  {2000, 480, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host_viewer::whole_scale_within(c.width, c.height), c.scale) << c.width << "x" << c.height;
    }
}

TEST(Window, PlanesShowThroughTheModePalette)
{
    // The map mask chooses the planes a write reaches, and a pixel's colour number is made of its
    // bits in the four planes, so on cleared memory the mask is the colour: 7 is light grey. A row
    // has 80 bytes and the highest bit is the leftmost pixel. Offset 81 is therefore byte 1 of row
    // 1, and its lowest bit is x = 8 + 7 = 15.
    VgaMemory vga;
    vga.set_map_mask(7);
    vga.write(0, 0x80); // pixel (0, 0): light grey
    vga.set_map_mask(5);
    vga.write(81, 0x01); // pixel (15, 1): magenta
    vga.set_map_mask(3);
    vga.write(2, 0x40); // pixel (17, 0): cyan
    vga.set_map_mask(0x0F);
    vga.write(VgaMemory::plane_size - 1, 0x01); // pixel (639, 479): white
    vga.set_map_mask(8);
    vga.write(160, 0xFF); // pixels (0..7, 2): dark grey

    std::vector<uint32_t> pixels(640 * 480, 0);
    // The buffer starts as 0, which differs from opaque black, 0xFF000000. A pixel that the
    // conversion skipped would therefore be missing from the count of black ones below.
    host_viewer::planes_to_pixels(vga, pixels.data(), 640);
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * 640 + x)]; };
    EXPECT_EQ(at(0, 0), 0xFFAAAAAAu);
    EXPECT_EQ(at(15, 1), 0xFFAA00AAu);
    EXPECT_EQ(at(17, 0), 0xFF00AAAAu);
    EXPECT_EQ(at(639, 479), 0xFFFFFFFFu);
    EXPECT_EQ(at(7, 2), 0xFF555555u);
    int black = 0;
    for (uint32_t pixel : pixels) {
        black += pixel == 0xFF000000u ? 1 : 0;
    }
    // Four single pixels and the run of eight are coloured, which makes 12; the remaining pixels
    // must be black.
    EXPECT_EQ(black, 640 * 480 - 12);
}

TEST(Window, TitleNamesTheFileAsUtf8)
{
    struct Case {
        const char* name;
        const char* title;
    };
    // Each byte that is not part of valid UTF-8 becomes one question mark. In the Shift_JIS name
    // the bytes 93, FA and 96 give three, while 7B is plain ASCII and stays as the brace.
    const Case cases[] = {
        {nullptr, "mojiview"},
        {"ls.1.txt", "mojiview - ls.1.txt"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "mojiview - \xE6\x97\xA5\xE6\x9C\xAC.txt"},
        {"\x93\xFA\x96\x7B.txt", "mojiview - ???{.txt"}, // Shift_JIS bytes
        {"\xE6\x97", "mojiview - ??"},                   // a cut UTF-8 sequence
    };
    for (const Case& c : cases) {
        host_viewer::remember_file_name(c.name);
        EXPECT_STREQ(host_viewer::window_title(), c.title);
    }
    // A very long name must be cut so that the title stays short, and its beginning is the part
    // that is kept.
    const std::string long_name(5000, 'n');
    host_viewer::remember_file_name(long_name.c_str());
    const std::string title = host_viewer::window_title();
    EXPECT_LT(title.size(), 300u);
    EXPECT_EQ(title.substr(0, 14), "mojiview - nnn");
}

// 0x3F8 is the usual base address of a PC's first serial port.
TEST(Machine, AnswersLikeAPcAtWithASerialPort)
{
    EXPECT_EQ(read_serial_port_base(), 0x3F8);
}

TEST(Video, WithoutADisplayTheModeStaysText)
{
    // With both variables gone there is no X or Wayland display to open a window on. The request
    // for mode 0x12 then changes nothing, and asking for the mode is how a caller learns of it.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(get_video_mode(), 3);
    set_video_mode(0x12);
    EXPECT_EQ(get_video_mode(), 3);
}

TEST(Video, DisplayMemoryThroughTheMapMaskAndWithinThePlane)
{
    // Setting a text mode also clears the display memory, so the test starts from zeros. Mask 0x0F
    // then lets the first write reach all four planes.
    set_video_mode(3);
    set_text_colour(0x0F);
    display_write(100, 0x5A);
    set_text_colour(0x0306); // only the low byte counts: planes 1 and 2
    display_write(100, 0xFF);
    EXPECT_EQ(display_read(100), 0x5A); // reads give plane 0
    // Mask 5 includes plane 0, the one that reads return, so this time the write is visible.
    set_text_colour(5);
    display_write(100, 0x81);
    EXPECT_EQ(display_read(100), 0x81);
    // Offsets past the 38,400-byte plane reach nothing.
    for (uint16_t offset : {uint16_t{38400}, uint16_t{0xFFFF}}) {
        display_write(offset, 0xFF);
        EXPECT_EQ(display_read(offset), 0);
    }
    // The last byte of the plane is still 0, so the writes beyond it were dropped and not moved
    // back to the nearest valid offset.
    EXPECT_EQ(display_read(38399), 0);
    // 0x83 is mode 3 with bit 7 set, so the byte written above survives. The plain mode 3 after it
    // clears the memory, and the same read then gives 0.
    set_video_mode(0x83); // bit 7: keep the memory
    EXPECT_EQ(display_read(100), 0x81);
    set_video_mode(3);
    EXPECT_EQ(display_read(100), 0);
}

} // namespace
