#include "archive/stub_kind.h"

#include <algorithm>

#include "archive/elf_stub.h"
#include "archive/mz_stub.h"
#include "archive/pe_stub.h"
#include "extractor/payload.h"

namespace {

constexpr StubKind kinds[] = {
    {
        .kind = ArchiveKind::linux_self_extractor,
        .target = "linux",
        .system = "Linux",
        .kind_name = "Linux self-extractor",
        .magic = "\x7F"
                 "ELF",
        .is_kind = is_elf_stub,
        .looks_whole = is_elf_stub,
        .area_in_place = elf_area_in_place,
        .area_place = "a Linux unseal reads its image (the end of its one writable segment's file part)",
        .image_at = image_in_area,
        .patch_around = patch_elf_stub_around,
        .largest_image = largest_image,
        .limit_reason = nullptr,
        .file_checksum = nullptr,
        .sealed_fields = elf_sealed_fields,
        .record_values = nullptr, // its program part tells them
        .rebuilt_stub = rebuilt_elf_stub,
        .name_rule = NameRule::linux_host,
        .keyword_forms = KeywordForms::linux_form,
        .other_keyword_forms = KeywordForms::linux_form,
        .size_bytes = four_size_bytes,
        .installed_stub = "../lib/mojiview/unseal",
        .built_stub = "unseal",
        .program_suffix = nullptr,
    },
    // Before DOS: a Windows program starts as a DOS one does.
    {
        .kind = ArchiveKind::windows_self_extractor,
        .target = "windows",
        .system = "Windows",
        .kind_name = "Windows self-extractor",
        .magic = "MZ",
        .is_kind = is_windows_program,
        .looks_whole = pe_looks_whole,
        .area_in_place = pe_area_in_place,
        .area_place = "a Windows unseal reads it (a record in a section's data, the image after the program)",
        .image_at = pe_image_at,
        .patch_around = patch_pe_stub_around,
        .largest_image = largest_image,
        .limit_reason = nullptr,
        .file_checksum = pe_file_checksum,
        .sealed_fields = pe_sealed_fields,
        .record_values = nullptr,
        .rebuilt_stub = rebuilt_pe_stub,
        .name_rule = NameRule::windows,
        // What a console of code page 932 gives, and ASCII as on any other.
        .keyword_forms = KeywordForms::dos_form,
        .other_keyword_forms = KeywordForms::every_form,
        .size_bytes = four_size_bytes, // built as the Linux unseal is, past the original design's rule
        .installed_stub = "../share/mojiview/windows/UNSEAL.EXE",
        .built_stub = "../windows/bin/UNSEAL.EXE",
        .program_suffix = ".EXE",
    },
    {
        .kind = ArchiveKind::dos_self_extractor,
        .target = "dos",
        .system = "DOS",
        .kind_name = "DOS self-extractor",
        .magic = "MZ",
        .is_kind = is_dos_program,
        .looks_whole = mz_looks_whole,
        .area_in_place = mz_area_in_place,
        .area_place = "a DOS unseal reads its image (the end of its load image)",
        .image_at = image_in_area,
        .patch_around = patch_mz_stub_around,
        .largest_image = dos_largest_image,
        .limit_reason = "it runs with 560 KiB of memory free",
        .file_checksum = nullptr,
        .sealed_fields = mz_sealed_fields,
        .record_values = mz_record_values,
        .rebuilt_stub = rebuilt_mz_stub,
        .name_rule = NameRule::dos,
        .keyword_forms = KeywordForms::dos_form,
        // An earlier release's UNSEAL.EXE, or another DOS program: not known.
        .other_keyword_forms = KeywordForms::every_form,
        .size_bytes = three_size_bytes, // the original design's rule, as UNSEAL.EXE keeps it
        .installed_stub = "../share/mojiview/dos/UNSEAL.EXE",
        .built_stub = "../dos/bin/UNSEAL.EXE",
        .program_suffix = ".EXE",
    },
};

bool has_magic(std::span<const uint8_t> file, std::string_view magic)
{
    return file.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), file.begin(),
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

} // namespace

const std::span<const StubKind> stub_kinds = kinds;

const StubKind* stub_kind_of(std::span<const uint8_t> file)
{
    for (const StubKind& kind : stub_kinds) {
        if (has_magic(file, kind.magic) && kind.is_kind(file)) {
            return &kind;
        }
    }
    return nullptr;
}

const StubKind* stub_kind_for(ArchiveKind archive_kind)
{
    for (const StubKind& kind : stub_kinds) {
        if (kind.kind == archive_kind) {
            return &kind;
        }
    }
    return nullptr;
}

const StubKind* stub_kind_named(std::string_view word)
{
    for (const StubKind& kind : stub_kinds) {
        if (word == kind.target) {
            return &kind;
        }
    }
    return nullptr;
}

const StubKind* kind_with_magic_of(std::span<const uint8_t> file)
{
    // Of the kinds that share the magic, the one the file is.
    if (const StubKind* kind = stub_kind_of(file)) {
        return kind;
    }
    for (const StubKind& kind : stub_kinds) {
        if (has_magic(file, kind.magic)) {
            return &kind;
        }
    }
    return nullptr;
}

NameRule name_rule_of(ArchiveKind archive_kind)
{
    const StubKind* kind = stub_kind_for(archive_kind);
    return kind != nullptr ? kind->name_rule : NameRule::linux_host;
}

const StubKind& sealing_kind_of(std::span<const uint8_t> stub)
{
    const StubKind* kind = stub_kind_of(stub);
    return kind != nullptr ? *kind : stub_kinds.front();
}

std::string target_words(const char* between)
{
    std::string words;
    for (const StubKind& kind : stub_kinds) {
        words += (words.empty() ? "" : between) + std::string(kind.target);
    }
    return words;
}
