// The viewer's text stream on a Linux host: the file's bytes through a
// binary stdio stream, with the text-mode rules of the DOS target applied
// here: carriage returns dropped, the first 0x1A ends the text, and a read
// error ends it as well. Once ended, every later read reports the end.
#include <cstdio>
#include <sys/stat.h>

#include "platform/viewer_platform.h"

struct TextFile {
    std::FILE* stream;
    int pushed_back; // the byte to deliver next, or -1
    bool ended;
};

namespace {

constexpr int carriage_return = 0x0D;
constexpr int end_of_file_mark = 0x1A;

// A directory cannot be opened as a file on the DOS target; here fopen
// accepts one and only the reads fail. Refuse it at the open, so that it is
// reported like any other name that does not open.
bool is_directory(std::FILE* stream)
{
    struct stat status;
    return fstat(fileno(stream), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

TextFile* text_file_open(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    std::FILE* stream = std::fopen(name, "rb");
    if (stream == nullptr) {
        return nullptr;
    }
    if (is_directory(stream)) {
        std::fclose(stream);
        return nullptr;
    }
    return new TextFile{stream, -1, false};
}

int16_t text_file_read(TextFile* file)
{
    if (file == nullptr) {
        return -1;
    }
    if (file->pushed_back >= 0) {
        const int byte = file->pushed_back;
        file->pushed_back = -1;
        return static_cast<int16_t>(byte);
    }
    if (file->ended) {
        return -1;
    }
    int byte;
    do {
        byte = std::fgetc(file->stream);
    } while (byte == carriage_return);
    if (byte == EOF || byte == end_of_file_mark) {
        // EOF also stands for a read error: the text ends there too.
        file->ended = true;
        return -1;
    }
    return static_cast<int16_t>(byte);
}

void text_file_unread(TextFile* file, uint8_t byte)
{
    if (file != nullptr) {
        file->pushed_back = byte;
    }
}

int16_t text_file_close(TextFile* file)
{
    if (file == nullptr) {
        return -1;
    }
    const int result = std::fclose(file->stream);
    delete file;
    return result == 0 ? 0 : -1;
}
