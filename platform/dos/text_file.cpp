// The viewer's text file on DOS: read through handle calls in blocks, as a
// text stream. Carriage returns are dropped; the first 0x1A, the end of the
// file and a read error all end the text for good. A read that a critical
// error made fail ends the viewer: the INT 24h handler (viewer_platform.cpp)
// has set the video mode back and answered Fail, and showing "[ EOF ]" on a
// text screen would only hide the error.
#include "common/console.h"
#include "platform/dos/dos_calls.h"
#include "platform/process.h"
#include "platform/viewer_platform.h"

struct TextFile {
    uint16_t handle;
    bool open;
    bool ended;
    bool has_pushed_back;
    uint8_t pushed_back;
    uint16_t next;
    uint16_t filled;
    uint8_t block[512];
};

namespace {

constexpr uint16_t error_failed_by_critical_error_handler = 83;
constexpr int read_failure_status = 1;

// The viewer reads one file at a time.
TextFile the_file;

bool refill(TextFile* file)
{
    dos::Result r = dos::call(0x3F00, file->handle, sizeof file->block, file->block);
    if (r.failed && r.ax == error_failed_by_critical_error_handler) {
        console_write("Error: File cannot read.\n");
        platform_exit(read_failure_status);
    }
    if (r.failed || r.ax == 0) {
        file->ended = true;
        return false;
    }
    file->next = 0;
    file->filled = r.ax;
    return true;
}

} // namespace

TextFile* text_file_open(const char* name)
{
    if (name == nullptr || the_file.open) {
        return nullptr;
    }
    dos::Result r = dos::call(0x3D00, 0, 0, name); // open for reading
    if (r.failed) {
        return nullptr;
    }
    the_file = TextFile{};
    the_file.handle = r.ax;
    the_file.open = true;
    return &the_file;
}

int16_t text_file_read(TextFile* file)
{
    if (file->has_pushed_back) {
        file->has_pushed_back = false;
        return file->pushed_back;
    }
    for (;;) {
        if (file->ended || (file->next == file->filled && !refill(file))) {
            return -1;
        }
        uint8_t byte = file->block[file->next++];
        if (byte == 0x1A) {
            file->ended = true;
            return -1;
        }
        if (byte != '\r') {
            return byte;
        }
    }
}

void text_file_unread(TextFile* file, uint8_t byte)
{
    file->pushed_back = byte;
    file->has_pushed_back = true;
}

int16_t text_file_close(TextFile* file)
{
    file->open = false;
    return dos::close(file->handle) ? 0 : -1;
}
