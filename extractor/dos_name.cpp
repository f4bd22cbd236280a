/*
 * Walks a path one component at a time, reading Shift_JIS pairs as units so that a trail byte of
 * 0x5C is not mistaken for a backslash. check_component finds where a component ends and what is
 * wrong with it, and dos_name_problem moves on past the separator until a component fails or the
 * path ends. dos_names_match walks two paths in step under the same pairing rule. Nothing is
 * copied or changed, and both walks rely on the terminating NUL.
 */
#include "extractor/dos_name.h"

#include "extractor/member_path.h"

namespace {

constexpr int base_limit = 8;
constexpr int extension_limit = 3;

bool is_separator(uint8_t c)
{
    return c == '\\' || c == '/';
}

bool is_trail_byte(uint8_t c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

bool is_half_width_katakana(uint8_t c)
{
    return c >= 0xA1 && c <= 0xDF;
}

bool is_refused_ascii(uint8_t c)
{
    const char* refused = "\"*+,:;<=>?[]|";
    for (const char* r = refused; *r != '\0'; ++r) {
        if (c == static_cast<uint8_t>(*r)) {
            return true;
        }
    }
    return c <= 0x20 || c == 0x7F;
}

uint8_t upper(uint8_t c)
{
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

// Only base is folded to capitals, so device has to be given in capitals.
bool base_is(const uint8_t* base, int length, const char* device)
{
    int i = 0;
    for (; i < length && device[i] != '\0'; ++i) {
        if (upper(base[i]) != static_cast<uint8_t>(device[i])) {
            return false;
        }
    }
    // Both must end together: "CO" and "CONS" each fail against "CON".
    return i == length && device[i] == '\0';
}

bool is_device_name(const uint8_t* base, int length)
{
    const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
    for (const char* device : devices) {
        if (base_is(base, length, device)) {
            return true;
        }
    }
    // COM1 and lpt9 match here; COM0 fails the digit range and COM10 the length.
    if (length == 4 &&
        ((base_is(base, 3, "COM") || base_is(base, 3, "LPT")) && base[3] >= '1' && base[3] <= '9')) {
        return true;
    }
    return false;
}

// Keeps the first problem found.
void note(DosNameProblem* problem, DosNameProblem found)
{
    if (*problem == DosNameProblem::none) {
        *problem = found;
    }
}

struct Component {
    const uint8_t* end;
    DosNameProblem problem;
};

// Checks the component that starts at begin and finds its end.
Component check_component(const uint8_t* begin)
{
    const uint8_t* c = begin;
    const uint8_t* dot = nullptr;
    DosNameProblem problem = DosNameProblem::none;
    while (*c != '\0' && !is_separator(*c)) {
        if (is_sjis_lead_byte(*c)) {
            if (!is_trail_byte(c[1])) {
                note(&problem, DosNameProblem::bad_character);
                // Steps over the lead byte alone: the next byte may be the NUL or a separator,
                // which the loop must still see.
                ++c;
                continue;
            }
            c += 2;
            continue;
        }
        if (*c == '.') {
            if (dot != nullptr) {
                note(&problem, DosNameProblem::not_8_3);
            }
            dot = c;
        } else if ((*c >= 0x80 && !is_half_width_katakana(*c)) || is_refused_ascii(*c)) {
            note(&problem, DosNameProblem::bad_character);
        }
        ++c;
    }
    Component result = {c, problem};
    if (c == begin) {
        result.problem = DosNameProblem::empty_part;
        return result;
    }
    // With several dots the last one splits the name. Without a dot the extension length is -1,
    // which passes both tests below, while "readme." gives 0 and is refused.
    const uint8_t* base_end = dot == nullptr ? c : dot;
    int base_length = static_cast<int>(base_end - begin);
    int extension_length = dot == nullptr ? -1 : static_cast<int>(c - dot - 1);
    // A device name replaces a problem already noted, so "NUL.a?" reports device_name, not
    // bad_character.
    if (is_device_name(begin, base_length)) {
        result.problem = DosNameProblem::device_name;
    } else if (result.problem == DosNameProblem::none &&
               (base_length == 0 || base_length > base_limit || extension_length == 0 ||
                extension_length > extension_limit)) {
        result.problem = DosNameProblem::not_8_3;
    }
    return result;
}

} // namespace

DosNameProblem dos_name_problem(const char* path)
{
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(path);
    for (;;) {
        Component component = check_component(begin);
        if (component.problem != DosNameProblem::none) {
            return component.problem;
        }
        if (*component.end == '\0') {
            return DosNameProblem::none;
        }
        // A separator at the path's end leaves an empty component here, which is refused as
        // empty_part.
        begin = component.end + 1;
    }
}

bool dos_names_match(const char* a, const char* b)
{
    const uint8_t* x = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* y = reinterpret_cast<const uint8_t*>(b);
    for (;;) {
        // Pairs are compared without case folding, since a trail byte can equal a small letter:
        // 0x83 0x61 and 0x83 0x41 differ. A lead byte just before the NUL is compared singly, so
        // the walk cannot step over the end.
        if (is_sjis_lead_byte(*x) && x[1] != '\0') {
            if (x[0] != y[0] || x[1] != y[1]) {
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
        // The bytes matched, so both names end here.
        if (*x == '\0') {
            return true;
        }
        ++x;
        ++y;
    }
}

const char* dos_name_problem_text(DosNameProblem problem)
{
    switch (problem) {
    case DosNameProblem::none:
        return "a valid DOS name";
    case DosNameProblem::empty_part:
        return "an empty name part";
    case DosNameProblem::not_8_3:
        return "not an 8.3 name";
    case DosNameProblem::bad_character:
        return "a character DOS does not take in names";
    case DosNameProblem::device_name:
        return "a DOS device name";
    }
    return "";
}
