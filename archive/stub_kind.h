// The kinds of unseal stub that seal makes self-extractors from, one record
// each: how such a program is recognised, where its payload area must lie,
// how sealing patches it, what its program digest leaves out, and what its
// unseal makes of names and keywords. Every reader, writer and front end
// asks this table; a new target is one entry in stub_kind.cpp and the file
// that implements it (elf_stub.cpp, pe_stub.cpp, mz_stub.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/stub.h"
#include "extractor/archive_walk.h"

// What a file was read as: a self-extractor of one of the stub kinds below,
// or one of the things that are no stub's.
enum class ArchiveKind {
    linux_self_extractor, // an ELF executable
    windows_self_extractor, // a PE executable, its image after the program
    dos_self_extractor,   // an MZ executable, its area possibly cut after the image
    self_extractor,       // another file that holds a payload area
    image,                // a bare image, as seal --payload writes it
    image_or_program, // no payload area but a program's first bytes: a program, unless it reads as an image
};

// How a target's unseal names the files it creates (member_names.h).
enum class NameRule {
    linux_host, // a Linux unseal: '\' and '/' separate, names become UTF-8 or keep their bytes
    dos,        // UNSEAL.EXE: DOS names only, letters in either case one file
    windows,    // UNSEAL.EXE for Windows: Windows names, in UTF-16 by code page 932, case folded
};

// Which forms of the keyword a file may have been sealed with (keyword_charset.h).
enum class KeywordForms {
    linux_form, // the bytes typed, as a Linux user types them
    dos_form,   // dos_keyword's only: the code page 932 bytes a DOS (or Japanese Windows) user types
    every_form, // not known: an earlier release's stub, another program, a bare image
};

// A field that sealing writes: where it lies and how many bytes it has.
struct SealedField {
    size_t at;
    size_t size;
};

// A checksum over the whole file that sealing writes last: where its field
// lies and its value, computed with the field counted as zero.
struct FileChecksum {
    size_t at;
    uint32_t value;
};

struct StubRecord;

struct StubKind {
    ArchiveKind kind;
    const char* target;    // its --target word and the page's target value: "linux"
    const char* system;    // its system in messages: "Linux"
    const char* kind_name; // "Linux self-extractor"

    // Recognising it: every such program starts with magic; is_kind says
    // whether one that does is of this kind (another kind may share the
    // magic). looks_whole says whether a file without a payload area that
    // starts with magic is laid out as a whole program, more than an
    // enciphered image's first bytes spelling it by chance.
    std::string_view magic;
    bool (*is_kind)(std::span<const uint8_t> file);
    bool (*looks_whole)(std::span<const uint8_t> file);

    // Its payload area: whether the area at area holding image_length bytes
    // is where its unseal reads the image, and where that is, in words.
    bool (*area_in_place)(std::span<const uint8_t> file, size_t area, size_t image_length);
    const char* area_place;
    // Where the image starts in file, for the area at area: after the
    // area's head (image_in_area, stub.h), or elsewhere.
    size_t (*image_at)(std::span<const uint8_t> file, size_t area);

    // Sealing: the stub with an image of image_size bytes, but for the
    // image's bytes (stub.h), and the largest image its unseal reads.
    PatchedAround (*patch_around)(std::span<const uint8_t> stub, size_t image_size);
    size_t largest_image;
    const char* limit_reason; // why it reads no more, for a refusal; nullptr for the largest
    // A checksum over the whole file, which patch_around leaves zero and
    // sealing writes once the image is in (a field of sealed_fields), or
    // nullptr; the reader checks it by computing it again.
    std::optional<FileChecksum> (*file_checksum)(std::span<const uint8_t> file);

    // Its program digest: the fields that sealing writes, looked for within
    // the first limit bytes; the values of them a record keeps; and a stub
    // rebuilt from a program part and a record, empty when it cannot be.
    std::vector<SealedField> (*sealed_fields)(std::span<const uint8_t> file, size_t area, size_t limit);
    void (*record_values)(std::span<const uint8_t> stub, StubRecord& record);
    std::vector<uint8_t> (*rebuilt_stub)(std::vector<uint8_t> part, const StubRecord& record);

    // Its unseal: how it names files, the keyword's form its current stub
    // is sealed with and the forms any other program of the kind may have,
    // and the bytes of a header's sizes its current stub reads (an earlier
    // release's are its record's), which bound a member's size.
    NameRule name_rule;
    KeywordForms keyword_forms;
    KeywordForms other_keyword_forms;
    SizeBytes size_bytes;

    // Where seal finds it (relative to seal's directory: installed, then in
    // a build tree), and the ending a name must have to run, if any.
    const char* installed_stub;
    const char* built_stub;
    const char* program_suffix;
};

// Every kind, in the order --target, the help and the page list them; the
// first is the default target.
extern const std::span<const StubKind> stub_kinds;

// The kind of the program file, or nullptr when it is of none.
const StubKind* stub_kind_of(std::span<const uint8_t> file);

// The kind that kind names, or nullptr for a kind that is no stub's.
const StubKind* stub_kind_for(ArchiveKind kind);

// The kind whose target is word, or nullptr.
const StubKind* stub_kind_named(std::string_view word);

// The first kind whose magic file starts with, or nullptr: the kind by
// which a file without a payload area is judged a program or not.
const StubKind* kind_with_magic_of(std::span<const uint8_t> file);

// The rule by which names in a file of kind are checked: its stub kind's,
// else a Linux unseal's.
NameRule name_rule_of(ArchiveKind kind);

// The kind a stub is sealed as: its own, or for a stub of no kind (which is
// patched as a bare payload area) the default one's names, limit and keyword.
const StubKind& sealing_kind_of(std::span<const uint8_t> stub);

// The targets' words, joined: "linux or dos" with " or ".
std::string target_words(const char* between);
