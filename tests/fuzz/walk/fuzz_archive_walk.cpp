// Walks arbitrary bytes as a deciphered archive image, of any length (the
// cursor reads a copy of the input of just its size, so that ASan reports a
// read past it, and positions past 64 KiB are met). Member files and the
// console are kept in memory; the walk must end, never read outside the
// image, and leave no member file open. The work of one run needs no bound
// here: the walk itself refuses an "-lh1-" member whose size exceeds 48
// bytes for each byte left in the image, the most its codes can yield.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "extractor/archive_walk.h"
#include "extractor/member_path.h"
#include "extractor/payload.h"
#include "platform/extractor_platform.h"
#include "platform/process.h"

PayloadArea payload_area;

struct MemberFile {
    uint32_t bytes;
};

namespace {

MemberFile the_file;
int open_files = 0;

} // namespace

void platform_console_put(uint8_t) {}
void platform_console_flush() {}
void platform_exit(int)
{
    std::abort();
}

int16_t read_keyword_line(char*, int16_t)
{
    std::abort();
}

MemberFile* member_file_create(const char* path)
{
    if (!member_path_is_safe(path) || open_files != 0) {
        std::abort(); // the walk checks names first and opens one file at a time
    }
    ++open_files;
    the_file.bytes = 0;
    return &the_file;
}

void member_file_write(MemberFile* file, const uint8_t*, uint16_t count)
{
    file->bytes += count;
}

int16_t member_file_close(MemberFile*, bool keep, uint16_t, uint16_t)
{
    --open_files;
    return keep && (the_file.bytes & 0xFF) == 0x5A ? -1 : 0; // now and then a full disk
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > largest_image) {
        return 0;
    }
    std::vector<uint8_t> image(data, data + size);
    payload_use(image.data(), static_cast<uint32_t>(size));
    payload_cursor.limit = static_cast<uint32_t>(size); // taken as deciphered already
    archive_walk = ArchiveWalk{};
    if (extract_all() != -1 || open_files != 0 || archive_walk.member_output != nullptr ||
        payload_cursor.position > payload_length()) {
        std::abort();
    }
    return 0;
}
