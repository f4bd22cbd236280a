#include "extractor/windows_name.h"

#include "extractor/member_path.h"

namespace {

bool is_separator(uint8_t c)
{
    return c == '\\' || c == '/';
}

bool is_trail_byte(uint8_t c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// Bytes that no character of code page 932 begins with.
bool begins_nothing(uint8_t c)
{
    return c == 0x80 || c == 0xA0 || c >= 0xFD;
}

bool is_refused_ascii(uint8_t c)
{
    const char* refused = "\"*:<>?|";
    for (const char* r = refused; *r != '\0'; ++r) {
        if (c == static_cast<uint8_t>(*r)) {
            return true;
        }
    }
    return c < 0x20 || c == 0x7F;
}

uint8_t upper(uint8_t c)
{
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

// A double-byte character as Windows compares names: its small letters as
// capitals (full-width Latin, Greek, Cyrillic), and the Roman numerals,
// which Windows folds too, as the one pair of the NEC row.
uint16_t folded_pair(uint8_t lead, uint8_t trail)
{
    if (lead == 0x82 && trail >= 0x81 && trail <= 0x9A) {
        return static_cast<uint16_t>(0x8260 + trail - 0x81);
    }
    if (lead == 0x83 && trail >= 0xBF && trail <= 0xD6) {
        return static_cast<uint16_t>(0x839F + trail - 0xBF);
    }
    if (lead == 0x84 && trail >= 0x70 && trail <= 0x91 && trail != 0x7F) {
        return static_cast<uint16_t>(0x8440 + trail - (trail < 0x7F ? 0x70 : 0x71));
    }
    if (lead == 0xEE && trail >= 0xEF && trail <= 0xF8) {
        return static_cast<uint16_t>(0x8754 + trail - 0xEF);
    }
    if (lead == 0xFA && trail >= 0x40 && trail <= 0x53) {
        return static_cast<uint16_t>(0x8754 + (trail - 0x40) % 10);
    }
    return static_cast<uint16_t>(lead << 8 | trail);
}

bool base_is(const uint8_t* base, int length, const char* device)
{
    int i = 0;
    for (; i < length && device[i] != '\0'; ++i) {
        if (upper(base[i]) != static_cast<uint8_t>(device[i])) {
            return false;
        }
    }
    return i == length && device[i] == '\0';
}

// The part before the first dot, less its trailing blanks, is what Windows
// looks up among its devices.
bool is_device_name(const uint8_t* begin, const uint8_t* end)
{
    const uint8_t* base_end = begin;
    while (base_end < end && *base_end != '.') {
        ++base_end;
    }
    while (base_end > begin && base_end[-1] == ' ') {
        --base_end;
    }
    int length = static_cast<int>(base_end - begin);
    const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* device : devices) {
        if (base_is(begin, length, device)) {
            return true;
        }
    }
    return length == 4 && (base_is(begin, 3, "COM") || base_is(begin, 3, "LPT")) && begin[3] >= '1' &&
           begin[3] <= '9';
}

struct Component {
    const uint8_t* end;
    WindowsNameProblem problem;
};

// Checks the component that starts at begin and finds its end.
Component check_component(const uint8_t* begin)
{
    const uint8_t* c = begin;
    WindowsNameProblem problem = WindowsNameProblem::none;
    while (*c != '\0' && !is_separator(*c)) {
        if (is_sjis_lead_byte(*c) && is_trail_byte(c[1])) {
            c += 2;
            continue;
        }
        if (is_sjis_lead_byte(*c) || begins_nothing(*c) || is_refused_ascii(*c)) {
            problem = WindowsNameProblem::bad_character;
        }
        ++c;
    }
    Component result = {c, problem};
    if (c == begin) {
        result.problem = WindowsNameProblem::empty_part;
    } else if (is_device_name(begin, c)) {
        result.problem = WindowsNameProblem::device_name;
    } else if (problem == WindowsNameProblem::none && (c[-1] == '.' || c[-1] == ' ')) {
        // A trail byte is never a dot or a blank, so c[-1] is a character.
        result.problem = WindowsNameProblem::trailing_dot;
    }
    return result;
}

} // namespace

WindowsNameProblem windows_name_problem(const char* path)
{
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(path);
    for (;;) {
        Component component = check_component(begin);
        if (component.problem != WindowsNameProblem::none) {
            return component.problem;
        }
        if (*component.end == '\0') {
            return WindowsNameProblem::none;
        }
        begin = component.end + 1;
    }
}

bool windows_names_match(const char* a, const char* b)
{
    const uint8_t* x = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* y = reinterpret_cast<const uint8_t*>(b);
    for (;;) {
        const bool x_pair = is_sjis_lead_byte(*x) && x[1] != '\0';
        const bool y_pair = is_sjis_lead_byte(*y) && y[1] != '\0';
        if (x_pair || y_pair) {
            if (!x_pair || !y_pair || folded_pair(x[0], x[1]) != folded_pair(y[0], y[1])) {
                return false;
            }
            x += 2;
            y += 2;
            continue;
        }
        bool same = upper(*x) == upper(*y) || (is_separator(*x) && is_separator(*y));
        if (!same) {
            return false;
        }
        if (*x == '\0') {
            return true;
        }
        ++x;
        ++y;
    }
}

const char* windows_name_problem_text(WindowsNameProblem problem)
{
    switch (problem) {
    case WindowsNameProblem::none:
        return "a valid Windows name";
    case WindowsNameProblem::empty_part:
        return "an empty name part";
    case WindowsNameProblem::bad_character:
        return "a character Windows does not take in names";
    case WindowsNameProblem::trailing_dot:
        return "a dot or blank that Windows drops";
    case WindowsNameProblem::device_name:
        return "a Windows device name";
    }
    return "";
}
