/*
 * Converts a typed keyword from UTF-8 to code page 932, one character at a time, and lists the
 * byte strings to try when an archive is read. A character with no encoding raises SealError out
 * of dos_keyword, but keywords_to_try catches it and goes on with the typed bytes alone.
 */
#include "archive/keyword_charset.h"

#include <cstdio>

#include "archive/seal_error.h"
#include "platform/emulated/cp932_encoder.h"

namespace {

bool is_utf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t at = 0; at < text.size();) {
        uint32_t character = 0;
        const size_t length = host_console::decode_utf8(bytes + at, text.size() - at, character);
        // A length of 0 marks malformed input, and would also keep the loop from ever advancing.
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

[[noreturn]] void refuse_character(uint32_t character, std::string_view typed)
{
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
    throw SealError("the keyword holds " + std::string(code) + " (" + std::string(typed) +
                    "), which code page 932 lacks: a DOS user could not type it at a DOS self-extractor");
}

} // namespace

std::string dos_keyword(std::string_view typed, KeywordCharset charset)
{
    // The whole text passes is_utf8 first, so the same decoder cannot return length 0 in the loop
    // below.
    if (charset == KeywordCharset::shift_jis || !is_utf8(typed)) {
        return std::string(typed);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(typed.data());
    std::string sjis;
    for (size_t at = 0; at < typed.size();) {
        uint32_t character = 0;
        const size_t length = host_console::decode_utf8(bytes + at, typed.size() - at, character);
        uint8_t encoded[2];
        const size_t width = host_console::cp932_encode(character, encoded);
        if (width == 0) {
            refuse_character(character, typed.substr(at, length));
        }
        // Input and output advance separately: U+3042 takes three bytes of typed (E3 81 82) and
        // adds two to sjis (82 A0).
        sjis.append(reinterpret_cast<const char*>(encoded), width);
        at += length;
    }
    return sjis;
}

std::vector<std::string> keywords_to_try(std::string_view typed, KeywordCharset charset, ArchiveKind kind)
{
    std::vector<std::string> keywords{std::string(typed)};
    if (kind == ArchiveKind::linux_self_extractor) {
        return keywords;
    }
    try {
        std::string sjis = dos_keyword(typed, charset);
        // An ASCII keyword converts to itself, and is not tried twice.
        if (sjis != typed) {
            keywords.push_back(std::move(sjis));
        }
    } catch (const SealError&) {
        // No Shift_JIS form: no DOS self-extractor was sealed with one.
    }
    return keywords;
}
