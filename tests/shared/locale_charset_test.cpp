// The charset names that the host layers read from the locale.
#include <gtest/gtest.h>

#include "platform/shared/locale_charset.h"

namespace {

TEST(TerminalCharset, KnowsTheNamesOfShiftJis)
{
    for (const char* name : {"SHIFT_JIS", "Shift-JIS", "sjis", "CP932", "WINDOWS-31J", "MS_KANJI"}) {
        EXPECT_TRUE(host_console::is_shift_jis_charset(name)) << name;
    }
    for (const char* name : {"UTF-8", "EUC-JP", "ANSI_X3.4-1968", "", "SJISX"}) {
        EXPECT_FALSE(host_console::is_shift_jis_charset(name)) << name;
    }
}

} // namespace
