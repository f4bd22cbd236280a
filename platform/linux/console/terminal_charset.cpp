#include "platform/linux/console/terminal_charset.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

#include "codec/shift_jis.h"

namespace host_console {

const char* locale_charset()
{
    static char charset[64];
    const char* name = locale_name();
    locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
    if (locale != static_cast<locale_t>(nullptr)) {
        // Copied because freelocale ends the life of the string; the static array's last byte
        // stays zero and terminates it.
        std::strncpy(charset, nl_langinfo_l(CODESET, locale), sizeof charset - 1);
        freelocale(locale);
        return charset;
    }
    // The locale is not installed: its name still says the charset.
    return charset_in_locale_name(name);
}

ShiftJisToTerminal::~ShiftJisToTerminal()
{
    if (cd_ != reinterpret_cast<iconv_t>(-1)) {
        iconv_close(cd_);
    }
}

bool ShiftJisToTerminal::open(const char* charset)
{
    cd_ = iconv_open(charset, "CP932");
    return cd_ != reinterpret_cast<iconv_t>(-1);
}

std::size_t ShiftJisToTerminal::convert(const char* input, std::size_t length, char* out)
{
    char* in = const_cast<char*>(input);
    std::size_t in_left = length;
    char* out_at = out;
    // One byte less, since put may already have stored a '?' before out: 1 + 15 = 16.
    std::size_t out_left = max_output - 1;
    if (iconv(cd_, &in, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
        // Clears the shift state a failed call may leave, so the next character starts afresh.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out[0] = '?';
        return 1;
    }
    return static_cast<std::size_t>(out_at - out);
}

std::size_t ShiftJisToTerminal::put(uint8_t byte, char* out)
{
    std::size_t count = 0;
    if (has_lead_) {
        has_lead_ = false;
        if (is_sjis_trail_byte(byte)) {
            const char pair[2] = {static_cast<char>(lead_), static_cast<char>(byte)};
            return convert(pair, 2, out);
        }
        out[count++] = '?';
    }
    if (is_sjis_lead_byte(byte)) {
        has_lead_ = true;
        lead_ = byte;
        return count;
    }
    if (byte < 0x80) {
        out[count++] = static_cast<char>(byte);
        return count;
    }
    const char single = static_cast<char>(byte);
    return count + convert(&single, 1, out + count);
}

std::size_t ShiftJisToTerminal::finish(char* out)
{
    if (!has_lead_) {
        return 0;
    }
    has_lead_ = false;
    out[0] = '?';
    return 1;
}

} // namespace host_console
