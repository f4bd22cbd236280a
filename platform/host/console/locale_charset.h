// The character set of the user's locale, read from the environment alone,
// so that it needs no locale files: plain C, shared by every host layer.
#pragma once

namespace host_console {

// The locale in force for characters: the first of LC_ALL, LC_CTYPE and LANG
// that is set and not empty, or "C".
const char* locale_name();

// The character set that a locale's name gives after its '.' (up to an '@'
// modifier): "ja_JP.UTF-8" gives "UTF-8", "ja_JP.SJIS@cjk" gives "SJIS". A
// name without one ("C", "POSIX", "ja_JP") gives "ANSI_X3.4-1968", ASCII.
const char* charset_in_locale_name(const char* name);

// True for the names under which iconv knows Shift_JIS / code page 932.
bool is_shift_jis_charset(const char* charset);

// True for "UTF-8" and "UTF8" in any case.
bool is_utf8_charset(const char* charset);

} // namespace host_console
