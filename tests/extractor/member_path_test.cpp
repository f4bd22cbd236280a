// The name check: what stays inside the current directory and what leaves it.
#include <gtest/gtest.h>

#include <string>

#include "extractor/member_path.h"

namespace {

struct NameCase {
    std::string name;
    bool safe;
};

TEST(MemberPath, TellsNamesThatStayFromNamesThatLeave)
{
    const NameCase cases[] = {
        {"file.txt", true},
        {"dir\\file.txt", true},
        {"dir/sub/file.txt", true},
        {"a\\.\\b", false}, // "." names no directory of its own: unseal could not make it
        {"a/./b", false},
        {"a\\ .\\b", false},
        {"a\\ \\b", true}, // a blank is a name
        {"..name", true},
        {"name..", true},
        {"a..b\\c", true},
        {".hidden", true},
        {"\x95\x5C.txt", true},     // 表: 0x5C is its trail byte
        {"\x95\x5C\\..\\x", false}, // the separator after 表 is real
        {"\x95\x5C..", true},       // one component "表..", no step up
        {"\x81\x5C\x81\x5C", true}, // two ―, no separators at all
        {"\xE0\x5C"
         "a",
         true},
        {"\xFC\x5C"
         "a",
         true},
        {"\x9F\x5C"
         "a",
         true},
        {"\xDF\\..", false},    // 0xDF is a half-width katakana
        {"\xFD\\..", false},    // 0xFD is no lead byte: '\' separates
        {"\xA0\\..", false},    // nor is 0xA0
        {"\x80\\..\\x", false}, // nor 0x80
        {"\x81/../x", false},   // '/' always separates
        {"x\x81", true},        // a lead byte at the end
        {"", false},
        {"\\", false},
        {"/", false},
        {"\\abs.txt", false},
        {"/abs.txt", false},
        {"\\\\server\\share\\x", false},
        {"C:x.txt", false},
        {"c:\\x.txt", false},
        {"z:", false},
        {"1:x", true}, // no drive letter
        {"..", false},
        {"..\\x", false},
        {"../x", false},
        {"a\\..", false},
        {"a/..", false},
        {"a\\..\\..\\x", false},
        {"a/b/../../../x", false},
        {"a\\b/..\\x", false},
        {"...", false},
        {"...\\x", false},
        {".. ", false},
        {".. \\x", false},
        {". .\\x", false},
        {" ..", false},
        {".", false},
        {"a\\.", false},
        {"a\\", false},
        {"a/", false},
        {"a\\\\b", false}, // an empty component
        {"a//b", false},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(member_path_is_safe(c.name.c_str()), c.safe) << '"' << c.name << '"';
    }
}

} // namespace
