/*
 * Turns a member's stored Shift_JIS name into a host path. Backslashes become slashes first, while
 * the bytes are still Shift_JIS, and only then is the result converted to UTF-8 if asked. When
 * iconv refuses the name, the separated Shift_JIS bytes are used instead.
 */
#include "platform/host/extractor/host_member_path.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <initializer_list>
#include <strings.h>

#include "extractor/member_path.h"
#include "platform/host/console/terminal_charset.h"

namespace host_extractor {

namespace {

// Converts the whole name into out; false when iconv refuses any of it.
bool convert_to_utf8(const char* sjis, char* out, std::size_t size)
{
    iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    char* input = const_cast<char*>(sjis);
    std::size_t input_left = std::strlen(sjis);
    char* output = out;
    std::size_t output_left = size - 1; // room for the NUL
    // Success needs all the input consumed; on failure out may hold a partial, unterminated
    // result.
    bool converted =
        iconv(converter, &input, &input_left, &output, &output_left) != static_cast<std::size_t>(-1) &&
        input_left == 0;
    iconv_close(converter);
    if (converted) {
        *output = '\0';
    }
    return converted;
}

} // namespace

bool locale_is_utf8()
{
    const char* charset = host_console::locale_charset();
    return strcasecmp(charset, "UTF-8") == 0 || strcasecmp(charset, "UTF8") == 0;
}

bool host_member_path(const char* name, bool to_utf8, char* out, std::size_t size)
{
    char separated[512];
    std::size_t length = 0;
    for (const char* c = name; *c != '\0'; ++c) {
        // Room for a two-byte character and the final NUL, whichever kind comes next.
        if (length + 3 > sizeof separated) {
            return false;
        }
        // A trail byte can equal '\\', as in 0x95 0x5C, so both bytes of a pair are copied
        // unchanged; otherwise one character would be split into two path components.
        if (is_sjis_lead_byte(static_cast<uint8_t>(*c)) && c[1] != '\0') {
            separated[length++] = *c++;
            separated[length++] = *c;
        } else {
            separated[length++] = *c == '\\' ? '/' : *c;
        }
    }
    separated[length] = '\0';

    if (to_utf8 && convert_to_utf8(separated, out, size)) {
        return true;
    }
    if (length + 1 > size) {
        return false;
    }
    std::memcpy(out, separated, length + 1);
    return true;
}

} // namespace host_extractor
