// The viewer's text stream on a Linux host and the page: the file's bytes
// through a binary stdio stream, with the text-mode rules of the DOS target
// applied here: carriage returns dropped, the first 0x1A ends the text, and
// a read error ends it as well. Once ended, every later read reports the
// end. A text in UTF-8 or EUC-JP (text_charset.h) is read converted to
// Shift_JIS; its charset is judged from as much of it as sniff_limit holds.
#include "platform/emulated/text_file.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

#include "platform/viewer_platform.h"

struct TextFile {
    std::FILE* stream;
    bool stream_ended;          // at its end, its end mark or a read error
    Cp932Conversion conversion; // from Shift_JIS: bytes as they are
    std::vector<uint8_t> text;  // the text read and not yet converted, from text_at
    size_t text_at;
    std::vector<uint8_t> ready; // the bytes to deliver, from ready_at
    size_t ready_at;
    int pushed_back; // the byte to deliver next, or -1
};

namespace {

constexpr int carriage_return = 0x0D;
constexpr int end_of_file_mark = 0x1A;
constexpr size_t block_size = 64 * 1024;
// The page takes texts up to 64 MiB and judges them whole; a longer text is
// judged by that much of its start.
constexpr size_t sniff_limit = 64u << 20;
// The longest character of any of the charsets, in bytes.
constexpr size_t longest_character = 4;

// A directory cannot be opened as a file on the DOS target; here fopen
// accepts one and only the reads fail. Refuse it at the open, so that it is
// reported like any other name that does not open.
bool is_directory(std::FILE* stream)
{
    struct stat status;
    return fstat(fileno(stream), &status) == 0 && S_ISDIR(status.st_mode);
}

// Adds up to count more bytes of the text to file->text.
void read_text(TextFile* file, size_t count)
{
    std::vector<uint8_t>& text = file->text;
    while (count > 0 && !file->stream_ended) {
        const size_t wanted = count < block_size ? count : block_size;
        const size_t start = text.size();
        text.resize(start + wanted);
        const size_t got = std::fread(text.data() + start, 1, wanted, file->stream);
        size_t kept = start;
        for (size_t i = start; i < start + got; ++i) {
            if (text[i] == end_of_file_mark) {
                file->stream_ended = true;
                break;
            }
            text[kept] = text[i];
            kept += text[i] != carriage_return;
        }
        text.resize(kept);
        // A short count stands for a read error too: the text ends there.
        file->stream_ended = file->stream_ended || got < wanted;
        count -= got;
    }
}

// Reads the text's start until its charset is clear or the limit is reached.
TextCharset sniff_charset(TextFile* file)
{
    CharsetSniff sniff;
    charset_sniff_start(sniff);
    struct stat status;
    if (fstat(fileno(file->stream), &status) == 0 && status.st_size > 0) {
        const auto size = static_cast<size_t>(status.st_size);
        file->text.reserve(size < sniff_limit ? size : sniff_limit);
    }
    while (!file->stream_ended && !charset_sniff_settled(sniff) && file->text.size() < sniff_limit) {
        const size_t before = file->text.size();
        read_text(file, sniff_limit - before < block_size ? sniff_limit - before : block_size);
        charset_sniff_feed(sniff, file->text.data() + before, file->text.size() - before);
    }
    return charset_sniff_verdict(sniff, file->stream_ended);
}

// Fills file->ready with the next bytes to deliver; leaves it empty at the
// end of the text.
void refill(TextFile* file)
{
    file->ready.clear();
    file->ready_at = 0;
    while (file->ready.empty()) {
        const size_t left = file->text.size() - file->text_at;
        if (left < longest_character && !file->stream_ended) {
            file->text.erase(file->text.begin(), file->text.begin() + static_cast<long>(file->text_at));
            file->text_at = 0;
            read_text(file, block_size);
            continue;
        }
        if (left == 0) {
            return;
        }
        const size_t piece = left < block_size ? left : block_size;
        const uint8_t* start = file->text.data() + file->text_at;
        if (file->conversion.from == TextCharset::shift_jis) {
            file->ready.assign(start, start + piece);
            file->text_at += piece;
            continue;
        }
        file->ready.resize(2 * piece);
        size_t used = 0;
        const size_t written = convert_to_cp932(
            file->conversion, start, piece, file->stream_ended && piece == left, file->ready.data(), used);
        file->ready.resize(written);
        file->text_at += used;
    }
}

} // namespace

TextFile* text_file_open(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    std::FILE* stream = std::fopen(name, "rb");
    if (stream == nullptr) {
        text_file_not_opened(name, errno);
        return nullptr;
    }
    if (is_directory(stream)) {
        std::fclose(stream);
        text_file_not_opened(name, EISDIR);
        return nullptr;
    }
    auto* file = new TextFile{stream, false, {}, {}, 0, {}, 0, -1};
    const TextCharset charset = sniff_charset(file);
    file->conversion = cp932_conversion_start(charset);
    if (charset != TextCharset::shift_jis) {
        text_file_converted(name, charset);
    }
    return file;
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
    if (file->ready_at == file->ready.size()) {
        refill(file);
        if (file->ready.empty()) {
            return -1;
        }
    }
    return file->ready[file->ready_at++];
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
