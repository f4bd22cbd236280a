#include "platform/linux/extractor/program_file.h"

#include "extractor/payload.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Read { whole, short_of_it, failed };

// A regular file gives in one read all that is asked for, unless its end
// comes first.
Read read_at(int file, void* into, size_t size, uint64_t at)
{
    // The sign is tested first: -1 turned into size_t would be huge and pass for a whole read.
    ssize_t got = pread(file, into, size, static_cast<off_t>(at));
    return got < 0 ? Read::failed : static_cast<size_t>(got) < size ? Read::short_of_it : Read::whole;
}

bool file_is_cut_short(int file)
{
    struct stat status;
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    ElfW(Ehdr) header;
    Read got = read_at(file, &header, sizeof header, 0);
    // A file that ends inside its ELF header counts as cut, a failed read does not.
    if (got != Read::whole) {
        return got == Read::short_of_it;
    }
    if (memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_phentsize != sizeof(ElfW(Phdr))) {
        return false;
    }
    for (unsigned index = 0; index < header.e_phnum; ++index) {
        ElfW(Phdr) segment;
        got = read_at(file, &segment, sizeof segment, header.e_phoff + uint64_t{index} * sizeof segment);
        if (got != Read::whole) {
            return got == Read::short_of_it;
        }
        // The offset is compared first so that the subtraction cannot wrap. With size 1000, offset
        // 900 and p_filesz 200, 200 > 100 tells a cut file; offset 1200 is caught before 1000 -
        // 1200 is formed.
        if (segment.p_type == PT_LOAD &&
            (segment.p_offset > size || segment.p_filesz > size - segment.p_offset)) {
            return true;
        }
    }
    return false;
}

// The first page wholly of the own image that is not given back yet; 0
// until use_own_payload_area.
uintptr_t pages_kept_from;

} // namespace

bool program_file_is_cut_short()
{
    int file = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        // No /proc, as in an empty root: the path the program was started
        // by, relative to the current directory, which nothing has changed.
        const char* path = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
        file = path != nullptr ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    }
    if (file < 0) {
        return false;
    }
    bool cut = file_is_cut_short(file);
    close(file);
    return cut;
}

void use_own_payload_area()
{
    const auto* segments = reinterpret_cast<const ElfW(Phdr)*>(getauxval(AT_PHDR));
    unsigned long count = getauxval(AT_PHNUM);
    // Linked static and not position independent: addresses as linked.
    const uintptr_t image = reinterpret_cast<uintptr_t>(payload_area.image);
    uint32_t recorded = far_table_read32(payload_area.length, 0);
    uint64_t room = 0;
    for (unsigned long index = 0; segments != nullptr && index < count; ++index) {
        const ElfW(Phdr)& segment = segments[index];
        if (segment.p_type == PT_LOAD && image >= segment.p_vaddr && image <= segment.p_vaddr + segment.p_memsz) {
            room = segment.p_vaddr + segment.p_memsz - image;
        }
    }
    payload_use(payload_area.image, static_cast<uint32_t>(recorded < room ? recorded : room));
    uintptr_t page = getauxval(AT_PAGESZ);
    pages_kept_from = page != 0 ? (image + page - 1) & ~(page - 1) : 0;
}

void release_image_left_behind()
{
    // A few MiB at a time: the calls cost nothing next to the reading.
    constexpr uintptr_t step = uintptr_t{4} << 20;
    uintptr_t page = getauxval(AT_PAGESZ);
    if (pages_kept_from == 0 || payload_cursor.image != payload_area.image || page == 0) {
        return;
    }
    uintptr_t behind =
        (reinterpret_cast<uintptr_t>(payload_cursor.image) + payload_cursor.window_start) & ~(page - 1);
    if (behind >= pages_kept_from + step &&
        madvise(reinterpret_cast<void*>(pages_kept_from), behind - pages_kept_from, MADV_DONTNEED) == 0) {
        pages_kept_from = behind;
    }
}
