#include "archive/stub_kind.h"

#include <algorithm>

#include "archive/elf_stub.h"
#include "archive/mz_stub.h"
#include "extractor/payload.h"

namespace {

constexpr StubKind kinds[] = {
    {ArchiveKind::linux_self_extractor, "linux", "Linux", "Linux self-extractor",
     "\x7F"
     "ELF",
     is_elf_stub, is_elf_stub, elf_area_in_place,
     "a Linux unseal reads its image (the end of its one writable segment's file part)", patch_elf_stub_around,
     largest_image, nullptr, elf_sealed_fields, nullptr, rebuilt_elf_stub, NameRule::linux_host, KeywordForms::linux_form,
     KeywordForms::linux_form, "../lib/mojiview/unseal", "unseal", nullptr},
    {ArchiveKind::dos_self_extractor, "dos", "DOS", "DOS self-extractor", "MZ", is_dos_program, mz_looks_whole,
     mz_area_in_place, "a DOS unseal reads its image (the end of its load image)", patch_mz_stub_around,
     dos_largest_image, "it runs with 560 KiB of memory free", mz_sealed_fields, mz_record_values, rebuilt_mz_stub, NameRule::dos, KeywordForms::dos_form,
     KeywordForms::every_form, "../share/mojiview/dos/UNSEAL.EXE", "../dos/bin/UNSEAL.EXE", ".EXE"},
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
