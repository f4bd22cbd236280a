#include "archive/keyword_charset.h"

#include <cstdio>

#include "archive/seal_error.h"
#include "codec/cp932_encoder.h"

namespace {

bool is_utf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t at = 0; at < text.size();) {
        uint32_t character = 0;
        const size_t length = codec::decode_utf8(bytes + at, text.size() - at, character);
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
                    "), which code page 932 lacks: a DOS user could not type it at a DOS self-extractor, nor a "
                    "Japanese Windows user at a Windows one");
}

} // namespace

std::string dos_keyword(std::string_view typed, KeywordCharset charset)
{
    if (charset == KeywordCharset::shift_jis || !is_utf8(typed)) {
        return std::string(typed);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(typed.data());
    std::string sjis;
    for (size_t at = 0; at < typed.size();) {
        uint32_t character = 0;
        const size_t length = codec::decode_utf8(bytes + at, typed.size() - at, character);
        uint8_t encoded[2];
        const size_t width = codec::cp932_encode(character, encoded);
        if (width == 0) {
            refuse_character(character, typed.substr(at, length));
        }
        sjis.append(reinterpret_cast<const char*>(encoded), width);
        at += length;
    }
    return sjis;
}

std::string target_keyword(std::string_view typed, KeywordCharset charset, KeywordForms forms)
{
    return forms == KeywordForms::dos_form ? dos_keyword(typed, charset) : std::string(typed);
}

KeywordForms keyword_forms_of(const LocatedImage& located)
{
    const StubKind* kind = stub_kind_for(located.kind);
    if (kind == nullptr) {
        return KeywordForms::every_form;
    }
    // Only this release's stub says how it was sealed; another program of
    // the kind, an earlier release's included, may say less.
    return located.made_by == nullptr && !located.foreign_program ? kind->keyword_forms : kind->other_keyword_forms;
}

std::vector<KeywordForm> keywords_to_try(std::string_view typed, KeywordCharset charset, KeywordForms forms)
{
    KeywordForm as_typed{std::string(typed), "the keyword's bytes as typed"};
    if (forms == KeywordForms::linux_form) {
        return {as_typed};
    }
    KeywordForm in_cp932{{}, "its code page 932 (Shift_JIS) form, which a DOS user types"};
    try {
        in_cp932.bytes = dos_keyword(typed, charset);
    } catch (const SealError& error) {
        if (forms == KeywordForms::dos_form) {
            throw ArchiveError(ArchiveFailure::wrong_keyword, std::string("wrong keyword: ") + error.what());
        }
        return {as_typed};
    }
    if (forms == KeywordForms::dos_form) {
        return {in_cp932};
    }
    if (in_cp932.bytes == as_typed.bytes) {
        return {as_typed};
    }
    return {as_typed, in_cp932};
}
