// The stubs of seal's earlier releases, by their records (stub_record,
// printed by tools/stubrecord for a release's unseal and UNSEAL.EXE), so
// that the self-extractors they made keep opening. Add the stubs of a
// release here whenever a later one changes a stub; never remove one.
//
// Each record names the path check of its unseal (member_path_is_safe_1_0
// for 1.0), a copy kept here of member_path_is_safe as that release had it,
// which never follows later changes: a file's listing is read by the rule
// of the program that runs it. Releases with one check share one copy.
// Release 1.0's unseals read three bytes of each size, the fourth dropped.
#include "archive/program_identity.h"

#include "extractor/member_path.h"

namespace {

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

// Release 1.0's member_path_is_safe: no empty, absolute or drive path, no
// component of dots and blanks with two dots or more, no last component of
// dots and blanks and no trailing separator. So a middle component that is
// empty or one dot with blanks (". ") passed: its unseal for Linux made a
// directory ". ".
bool member_path_is_safe_1_0(const char* path)
{
    if (path[0] == '\0' || is_separator(path[0])) {
        return false;
    }
    if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':') {
        return false;
    }
    for (const char* begin = path;;) {
        const char* end = begin;
        bool dots_and_blanks = true;
        int dots = 0;
        while (*end != '\0' && !is_separator(*end)) {
            if (is_sjis_lead_byte(static_cast<uint8_t>(*end)) && end[1] != '\0' && end[1] != '/') {
                dots_and_blanks = false;
                end += 2;
                continue;
            }
            dots += *end == '.';
            dots_and_blanks = dots_and_blanks && (*end == '.' || *end == ' ');
            ++end;
        }
        bool last = *end == '\0';
        if (dots_and_blanks && dots > 0 && (dots >= 2 || last)) {
            return false;
        }
        if (last) {
            return end != begin;
        }
        begin = end + 1;
    }
}

constexpr StubRecord records[] = {
    // 1.0: unseal
    {"linux", "1.0",
     {0xe3, 0xf3, 0x17, 0x1f, 0xb4, 0x10, 0x40, 0x95, 0xad, 0x76, 0x45, 0x0d,
      0xca, 0x29, 0x6d, 0xf0, 0xa8, 0x39, 0xdf, 0xcc, 0x5b, 0xf4, 0xe2, 0xd6,
      0xb4, 0x7e, 0x4c, 0x18, 0xbb, 0xe1, 0xc2, 0x1a},
     0, 0, 0, member_path_is_safe_1_0, three_size_bytes},
    // 1.0: UNSEAL.EXE
    {"dos", "1.0",
     {0x39, 0x2d, 0x35, 0xb2, 0xef, 0x28, 0xb4, 0x88, 0xc5, 0xde, 0xa0, 0xf3,
      0x46, 0x36, 0x33, 0x96, 0xcc, 0x56, 0x24, 0x7d, 0xb3, 0x97, 0x55, 0xd0,
      0xed, 0xdb, 0xfa, 0x9f, 0x21, 0x6f, 0x7c, 0xa6},
     17697, 4937, 4937, member_path_is_safe_1_0, three_size_bytes},
};

} // namespace

const std::span<const StubRecord> earlier_stubs = records;
