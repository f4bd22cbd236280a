#include "platform/windows/member_name.h"

#include <stdint.h>
#include <string.h>
#include <windows.h>

#include "extractor/windows_name.h"
#include "codec/cp932_utf8.h"
#include "codec/shift_jis.h"

bool windows_member_path(const char* name, wchar_t* out, size_t size)
{
    if (!windows_name_is_valid(name)) {
        return false;
    }
    const uint8_t* c = reinterpret_cast<const uint8_t*>(name);
    size_t used = 0;
    while (*c != '\0') {
        uint32_t character = 0;
        if (is_sjis_lead_byte(c[0]) && is_sjis_trail_byte(c[1])) {
            character = codec::cp932_character(c[0], c[1]);
            c += 2;
        } else {
            character = *c == '/' ? '\\' : *c < 0x80 ? *c : codec::cp932_character(*c, 0);
            ++c;
        }
        if (character == 0 || used + 1 >= size) {
            return false;
        }
        out[used++] = static_cast<wchar_t>(character);
    }
    out[used] = L'\0';
    return used > 0;
}

namespace {

// The members written so far, newest first.
struct WrittenName {
    WrittenName* next;
    int stored_length;
    int path_length;
    // then the stored name's bytes, then the path's units
};
WrittenName* written_names;

int length_of(const char* text)
{
    int length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

int length_of(const wchar_t* text)
{
    int length = 0;
    while (text[length] != L'\0') {
        ++length;
    }
    return length;
}

} // namespace

bool clashes_with_earlier_member(const char* stored, const wchar_t* path)
{
    const int stored_length = length_of(stored);
    const int path_length = length_of(path);
    for (const WrittenName* name = written_names; name != nullptr; name = name->next) {
        const char* earlier_stored = reinterpret_cast<const char*>(name + 1);
        const wchar_t* earlier_path = reinterpret_cast<const wchar_t*>(name + 1) + name->stored_length;
        if (CompareStringOrdinal(earlier_path, name->path_length, path, path_length, TRUE) == CSTR_EQUAL &&
            !(name->stored_length == stored_length &&
              CompareStringOrdinal(earlier_path, name->path_length, path, path_length, FALSE) == CSTR_EQUAL &&
              memcmp(earlier_stored, stored, static_cast<size_t>(stored_length)) == 0)) {
            return true;
        }
    }
    // The stored bytes take as many wide units as bytes, so that the path after them stays aligned.
    const size_t size = sizeof(WrittenName) + (static_cast<size_t>(stored_length) + static_cast<size_t>(path_length)) * sizeof(wchar_t);
    auto* name = static_cast<WrittenName*>(HeapAlloc(GetProcessHeap(), 0, size));
    if (name == nullptr) {
        return true; // unchecked, not written
    }
    name->next = written_names;
    name->stored_length = stored_length;
    name->path_length = path_length;
    memcpy(name + 1, stored, static_cast<size_t>(stored_length));
    memcpy(reinterpret_cast<wchar_t*>(name + 1) + stored_length, path, static_cast<size_t>(path_length) * sizeof(wchar_t));
    written_names = name;
    return false;
}
