// The keyword in the bytes that the target's user types. unseal adds up the
// bytes of the line typed at it, and a Japanese DOS reads the keyboard in
// Shift_JIS (code page 932); so a DOS self-extractor is enciphered with the
// keyword's Shift_JIS bytes, whatever terminal or page it was typed in. seal
// and the page convert with this one routine, through the project's own
// code page 932 table, so that both encipher with the same bytes. A Linux
// self-extractor's user types at the same kind of terminal as seal's: its
// keyword keeps the bytes typed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "archive/reader.h"

// The charset that the keyword was typed in.
enum class KeywordCharset {
    utf8,      // the page, and seal under any locale but a Shift_JIS one
    shift_jis, // seal under a Shift_JIS locale: the bytes a DOS user types
};

// The keyword typed in charset, in Shift_JIS. ASCII stays as it is, and so
// does a Shift_JIS keyword. A keyword that is not well-formed UTF-8 is kept
// byte for byte too: it is taken to be in Shift_JIS already (a keyword file
// written for DOS). Refuses a character that code page 932 lacks, naming it,
// since a DOS user could not type it.
std::string dos_keyword(std::string_view typed, KeywordCharset charset);

// The one form of the keyword that a self-extractor for a target is sealed
// and read with, the bytes its user types, by its kind's keyword_forms: for
// dos_form, dos_keyword's; for linux_form, the bytes typed.
std::string target_keyword(std::string_view typed, KeywordCharset charset, KeywordForms forms);

// Which forms of the keyword a file may have been sealed with: KeywordForms (stub_kind.h).

// What located is, as that choice: the one rule by which seal and the page
// pick the forms to read a file with.
KeywordForms keyword_forms_of(const LocatedImage& located);

// The distinct forms of forms, the bytes typed first. For dos_form, a
// keyword that code page 932 cannot hold opens nothing: a wrong keyword
// (ArchiveError). Read them with read_archive_trying (reader.h), which
// refuses an image that more than one of them reads.
std::vector<KeywordForm> keywords_to_try(std::string_view typed, KeywordCharset charset, KeywordForms forms);
