// Decodes arbitrary bytes as two "-lh1-" members in a row. The first six
// bytes give the two uncompressed sizes (24 bits each); the rest is the
// image. Together the sizes stay below 1 MiB and below 64 bytes per image
// byte (a little more than the densest stream gives), so that a size larger
// than its data comes up as often as one that fits. Each member must produce
// exactly its size, and the cursor must stay inside the image: it reads a
// copy of just the image's length, so that ASan reports any read past it,
// and the image may pass 64 KiB.
//
// The work of one run is bounded by the image, not by the sizes: once the
// cursor has run past the image, a member is cut short at the first run
// handed over (when the window wraps, at most 4,096 bytes on) that takes it
// overrun_tail bytes further (the sink jumps back out of the decoder).
// Past the end every bit is
// a made-up 0, and the decoder would go on turning those zeros into bytes
// up to the size asked for, which took most of the time of a run. Cutting
// there hides nothing: the zeros drive the decoder exactly as zero bytes
// inside the image do, and an input can hold those; what is particular to
// the end (the cursor stays there on every later read) is still met for the
// tail's bytes, and checked. Within the image a code yields at most 48
// bytes per byte it takes, so a run decodes at most 48 bytes per image byte
// and the tail.
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <vector>

#include "extractor/lh1_decoder.h"
#include "extractor/payload.h"

PayloadArea payload_area;

namespace {

constexpr uint32_t size_cap = 1U << 20;

// Enough bytes past the end for the decoder to take several more bytes from
// the cursor there: a code of zeros yields at most 60 bytes for 10 bits.
constexpr uint32_t overrun_tail = 1024;

struct MemberRun {
    uint32_t written;
    uint32_t written_past_end;
    std::jmp_buf cut_short;
};

MemberRun member_run;

// No frame of the decoder holds anything with a destructor, so jumping out
// of it is well defined; the next member starts the decoder afresh.
void count_run(void*, const uint8_t*, uint16_t count)
{
    member_run.written += count;
    if (payload_cursor.overrun) {
        member_run.written_past_end += count;
        if (member_run.written_past_end > overrun_tail) {
            std::longjmp(member_run.cut_short, 1);
        }
    }
}

uint32_t read_size(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16;
}

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// False when the member was cut short past the end of the image.
bool decode_member(uint32_t size)
{
    member_run.written = 0;
    member_run.written_past_end = 0;
    ByteSink sink{count_run, nullptr};
    if (setjmp(member_run.cut_short) != 0) {
        check(member_run.written <= size);
        check(payload_cursor.position == payload_length()); // the cursor stayed at the end
        return false;
    }
    decode_lh1(size, &sink);
    check(member_run.written == size);
    check(payload_cursor.position <= payload_length());
    check(!payload_cursor.overrun || payload_cursor.position == payload_length());
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6) {
        return 0;
    }
    size_t image_length = size - 6;
    uint32_t limit = static_cast<uint32_t>(64 * image_length + 256);
    limit = limit < size_cap ? limit : size_cap;
    uint32_t first_size = read_size(data) % (limit + 1);
    uint32_t second_size = read_size(data + 3) % (limit + 1 - first_size);

    std::memset(&lh1_decoder, 0, sizeof lh1_decoder);
    std::vector<uint8_t> image(data + 6, data + size);
    payload_use(image.data(), static_cast<uint32_t>(image_length));
    payload_cursor.position = 0;
    payload_cursor.overrun = false;
    payload_cursor.limit = static_cast<uint32_t>(image_length); // taken as deciphered already

    if (decode_member(first_size)) {
        decode_member(second_size);
    }
    return 0;
}
