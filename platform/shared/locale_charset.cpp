/*
 * Finds the charset that the environment's locale names and sorts it into UTF-8, Shift_JIS or
 * ASCII. It reads the variables itself and does not call setlocale().
 */
#include "platform/shared/locale_charset.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace host_console {

const char* locale_name()
{
    const char* const variables[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* variable : variables) {
        const char* value = getenv(variable);
        // An empty variable counts as unset, and the next one is tried.
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return "C";
}

bool is_utf8_charset(const char* charset)
{
    return strcasecmp(charset, "UTF-8") == 0 || strcasecmp(charset, "UTF8") == 0;
}

// "ja_JP.UTF-8@x" gives "UTF-8". The result may be name itself, a literal or the static buffer,
// which a later call overwrites.
const char* charset_in_locale_name(const char* name)
{
    static char charset[64];
    const char* dot = strchr(name, '.');
    if (dot == nullptr) {
        // A charset alone ("UTF-8"), as a Mac's terminal sends LC_CTYPE.
        return is_utf8_charset(name) ? name : "ANSI_X3.4-1968";
    }
    size_t length = strcspn(dot + 1, "@");
    if (length == 0 || length >= sizeof charset) {
        return "ANSI_X3.4-1968";
    }
    memcpy(charset, dot + 1, length);
    charset[length] = '\0';
    return charset;
}

bool is_shift_jis_charset(const char* charset)
{
    char folded[32];
    size_t length = 0;
    // Folds case and drops separators, so "Shift_JIS" becomes "SHIFTJIS". A name cut at 31
    // characters cannot match by accident, as the known ones are far shorter.
    for (const char* p = charset; *p != '\0' && length < sizeof folded - 1; ++p) {
        if (*p == '-' || *p == '_') {
            continue;
        }
        char c = *p;
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        folded[length++] = c;
    }
    folded[length] = '\0';
    const char* const names[7] = {"SHIFTJIS", "SJIS",   "CP932",        "WINDOWS31J",
                                  "MSKANJI",  "IBM943", "SHIFTJISX0213"};
    for (const char* known : names) {
        if (strcmp(folded, known) == 0) {
            return true;
        }
    }
    return false;
}

ConsoleCharset console_charset()
{
    const char* charset = charset_in_locale_name(locale_name());
    if (is_utf8_charset(charset)) {
        return ConsoleCharset::utf8;
    }
    // Any other charset, EUC-JP for one, counts as ASCII.
    return is_shift_jis_charset(charset) ? ConsoleCharset::shift_jis : ConsoleCharset::ascii;
}

bool file_names_are_utf8()
{
    const char* name = locale_name();
    // The plain C and POSIX locales count as UTF-8 for file names, though console_charset() calls
    // them ASCII.
    return strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0 || console_charset() == ConsoleCharset::utf8;
}

} // namespace host_console
