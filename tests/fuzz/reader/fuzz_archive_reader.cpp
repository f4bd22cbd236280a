// Reads arbitrary bytes the way seal -l, -t and -x do: found in a file,
// deciphered with a keyword, walked at both depths, listed and reported.
//
// The first byte chooses the keyword's length (its low three bits) and how
// the rest is used (the next two bits): as the file itself, or as a plain
// archive image that is enciphered with the keyword and put in a bare image,
// a Linux self-extractor or a DOS self-extractor cut after its image, so
// that the walk sees archives and not only garbled bytes. The keyword's
// bytes follow the first byte.
//
// Work per input is bounded: images hold at most 64 KiB, and decoding may
// produce at most 16 KiB over all members.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "extractor/payload.h"
#include "archive/cipher.h"
#include "archive/listing.h"
#include "archive/reader.h"

namespace {

constexpr uint64_t output_budget = 16 * 1024;

enum Wrapping { raw_file, bare_image, linux_file, dos_file };

void append_area(std::vector<uint8_t>& file, const std::vector<uint8_t>& image)
{
    file.insert(file.end(), payload_signature, payload_signature + payload_signature_size);
    for (int index = 0; index < 4; ++index) {
        file.push_back(static_cast<uint8_t>(image.size() >> (8 * index)));
    }
    file.insert(file.end(), image.begin(), image.end());
}

std::vector<uint8_t> wrapped(Wrapping wrapping, std::vector<uint8_t> plain, const std::string& keyword)
{
    if (wrapping == raw_file) {
        return plain;
    }
    encipher_image(plain, keyword);
    std::vector<uint8_t> file;
    if (wrapping == linux_file) {
        const uint8_t elf[] = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
        file.assign(elf, elf + sizeof elf);
        append_area(file, plain);
        file.insert(file.end(), 16, 0); // the rest of the area, shortened
    } else if (wrapping == dos_file) {
        file = {'M', 'Z', 0x90, 0};
        append_area(file, plain);
    } else {
        file = std::move(plain);
    }
    return file;
}

bool same_walk(const std::vector<MemberEntry>& one, const std::vector<MemberEntry>& other)
{
    if (one.size() != other.size()) {
        return false;
    }
    for (size_t index = 0; index < one.size(); ++index) {
        if (one[index].name != other[index].name || one[index].packed_size != other[index].packed_size) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    size_t keyword_length = (data[0] & 7U) + 1;
    auto wrapping = static_cast<Wrapping>((data[0] >> 3) & 3U);
    if (size < 1 + keyword_length) {
        return 0;
    }
    std::string keyword(reinterpret_cast<const char*>(data + 1), keyword_length);
    std::vector<uint8_t> rest(data + 1 + keyword_length, data + size);
    std::vector<uint8_t> file = wrapped(wrapping, std::move(rest), keyword);

    static NameShower names("UTF-8");
    LocatedImage located{};
    try {
        located = locate_image(file);
    } catch (const ArchiveError&) {
        return 0;
    }

    bool headers_read = false;
    std::vector<MemberEntry> by_headers;
    try {
        by_headers = read_archive(located.enciphered, keyword, located.kind, ReadDepth::headers);
        headers_read = true;
        format_listing(by_headers, names);
    } catch (const ArchiveError& error) {
        if (error.failure == ArchiveFailure::beyond_limit) {
            std::abort(); // reading headers decodes nothing
        }
    }

    try {
        std::vector<MemberEntry> decoded =
            read_archive(located.enciphered, keyword, located.kind, ReadDepth::data, {output_budget});
        size_t failed = 0;
        format_test_report(decoded, names, failed);
        bool whole = true;
        for (const MemberEntry& member : decoded) {
            if (member.problem.empty() && member.data.size() != member.unpacked_size) {
                std::abort(); // a member said to be whole has the wrong size
            }
            whole = whole && member.problem.empty();
        }
        // When decoding ends each member where its header says, both walks
        // must have read the same members.
        if (whole && !(headers_read && same_walk(by_headers, decoded))) {
            std::abort();
        }
    } catch (const ArchiveError&) {
    }
    return 0;
}
