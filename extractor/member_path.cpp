#include "extractor/member_path.h"

namespace {

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

bool is_ascii_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A component made only of dots and blanks. File systems that drop trailing
// dots and blanks read "...", ".. " or ". ." as "..", and ". " as ".".
struct DotComponent {
    bool only_dots_and_blanks;
    int dots;
};

DotComponent classify_component(const char* begin, const char* end)
{
    DotComponent result = {begin != end, 0};
    for (const char* c = begin; c != end; ++c) {
        if (*c == '.') {
            ++result.dots;
        } else if (*c != ' ') {
            result.only_dots_and_blanks = false;
        }
    }
    if (result.dots == 0) {
        result.only_dots_and_blanks = false;
    }
    return result;
}

// The end of the component that starts at begin: the next separator or the
// terminating NUL. A trail byte is skipped together with its lead byte,
// except '/', which every file system takes as a separator.
const char* component_end(const char* begin)
{
    const char* c = begin;
    while (*c != '\0' && !is_separator(*c)) {
        if (is_sjis_lead_byte(static_cast<uint8_t>(*c)) && c[1] != '\0' && c[1] != '/') {
            c += 2;
        } else {
            ++c;
        }
    }
    return c;
}

} // namespace

bool member_path_is_safe(const char* path)
{
    if (path[0] == '\0' || is_separator(path[0])) {
        return false;
    }
    if (is_ascii_letter(path[0]) && path[1] == ':') {
        return false;
    }
    const char* begin = path;
    for (;;) {
        const char* end = component_end(begin);
        // An empty component (two separators, or one at the end) and one of
        // only dots and blanks ("." or ".." as file systems read them) name
        // no directory of its own.
        if (end == begin || classify_component(begin, end).only_dots_and_blanks) {
            return false;
        }
        if (*end == '\0') {
            return true;
        }
        begin = end + 1;
    }
}
