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

// The keywords that reading an image of kind tries, in turn: the one typed,
// then, where it differs and exists, its Shift_JIS form; but for a Linux
// self-extractor only the one typed. A DOS self-extractor is sealed with
// the Shift_JIS form, but was sealed with the bytes typed before seal
// converted them; an image's target is not known. Read them with
// read_archive_trying (reader.h).
std::vector<std::string> keywords_to_try(std::string_view typed, KeywordCharset charset, ArchiveKind kind);
