// The Linux viewer's platform operations that need no display: the console
// charset, the window's title, the machine and the text mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/linux/viewer/host_viewer.h"
#include "platform/viewer_platform.h"
#include "tests/linux/locale_environment.h"

namespace {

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
    for (const Case& c : cases) {
        set_locale(c.all, c.ctype, c.lang);
        EXPECT_EQ(is_dbcs_console(), c.japanese) << c.all << "|" << c.ctype << "|" << c.lang;
    }
}

TEST(Window, TitleNamesTheFileAsUtf8)
{
    struct Case {
        const char* name;
        const char* title;
    };
    const Case cases[] = {
        {nullptr, "mojiview"},
        {"ls.1.txt", "mojiview - ls.1.txt"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "mojiview - \xE6\x97\xA5\xE6\x9C\xAC.txt"},
        {"\x93\xFA\x96\x7B.txt", "mojiview - ???{.txt"}, // Shift_JIS bytes
        {"\xE6\x97", "mojiview - ??"},                   // a cut UTF-8 sequence
        {"\xED\xA0\x80", "mojiview - ???"},              // a surrogate, not UTF-8
    };
    for (const Case& c : cases) {
        host_viewer::remember_file_name(c.name);
        EXPECT_STREQ(host_viewer::window_title(), c.title);
    }
    const std::string long_name(5000, 'n');
    host_viewer::remember_file_name(long_name.c_str());
    const std::string title = host_viewer::window_title();
    EXPECT_LT(title.size(), 300u);
    EXPECT_EQ(title.substr(0, 14), "mojiview - nnn");
}

TEST(Machine, AnswersLikeAPcAtWithASerialPort)
{
    EXPECT_EQ(read_serial_port_base(), 0x3F8);
}

TEST(Video, WithoutADisplayTheModeStaysText)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(get_video_mode(), 3);
    set_video_mode(0x12);
    EXPECT_EQ(get_video_mode(), 3);
}

TEST(Video, DisplayMemoryThroughTheMapMaskAndWithinThePlane)
{
    set_video_mode(3);
    set_text_colour(0x0F);
    display_write(100, 0x5A);
    set_text_colour(0x0306); // only the low byte counts: planes 1 and 2
    display_write(100, 0xFF);
    EXPECT_EQ(display_read(100), 0x5A); // reads give plane 0
    set_text_colour(5);
    display_write(100, 0x81);
    EXPECT_EQ(display_read(100), 0x81);
    // Offsets past the 38,400-byte plane reach nothing.
    for (uint16_t offset : {uint16_t{38400}, uint16_t{0xFFFF}}) {
        display_write(offset, 0xFF);
        EXPECT_EQ(display_read(offset), 0);
    }
    EXPECT_EQ(display_read(38399), 0);
    set_video_mode(0x83); // bit 7: keep the memory
    EXPECT_EQ(display_read(100), 0x81);
    set_video_mode(3);
    EXPECT_EQ(display_read(100), 0);
}

} // namespace
