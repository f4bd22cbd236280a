// The character set of the user's locale, read from the environment alone,
// so that it needs no locale files: plain C, shared by every host layer.
#pragma once

namespace host_console {

// The locale in force for characters: the first of LC_ALL, LC_CTYPE and LANG
// that is set and not empty, or "C".
const char* locale_name();

// The character set that a locale's name gives after its '.' (up to an '@'
// modifier): "ja_JP.UTF-8" gives "UTF-8", "ja_JP.SJIS@cjk" gives "SJIS". A
// name without one ("C", "POSIX", "ja_JP") gives "ANSI_X3.4-1968", ASCII,
// unless the name is a UTF-8 charset by itself ("UTF-8").
const char* charset_in_locale_name(const char* name);

// True for the names under which iconv knows Shift_JIS / code page 932.
bool is_shift_jis_charset(const char* charset);

// True for "UTF-8" and "UTF8" in any case.
bool is_utf8_charset(const char* charset);

// The one rule by which unseal and seal -x write Shift_JIS names and text,
// taken from the locale's name alone, so that the static unseal, which has
// neither locale files nor iconv, decides as seal does.
enum class ConsoleCharset { utf8, shift_jis, ascii };

// What the console gets, a terminal or not: the locale's charset when it is
// UTF-8 or Shift_JIS, else ASCII, with '?' for every character beyond it.
ConsoleCharset console_charset();

// True when member names become UTF-8 file names: under a UTF-8 locale, and
// under the C or POSIX locale, which names no charset (Linux file names are
// read as UTF-8 there by everything else). Under any other locale a name
// keeps its Shift_JIS bytes.
bool file_names_are_utf8();

} // namespace host_console
