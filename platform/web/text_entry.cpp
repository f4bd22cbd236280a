// The page's first task: a text chosen in the page, shown by the viewer's
// own entry as the Linux build runs it for "mojiview FILE".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <emscripten.h>

#include "codec/cp932_utf8.h"
#include "platform/emulated/text_file.h"
#include "viewer/byte_classes.h"
#include "viewer/viewer.h"
#include "viewer/viewer_state.h"

namespace {

struct TextChoice {
    bool converted;             // the last text was shown converted to Shift_JIS
    TextCharset converted_from; // from this charset
};
TextChoice choice;

// The text's pages as the viewer's page loop will show them, read ahead by
// the same line reader: their count, and each page's display lines (the
// Shift_JIS the viewer draws, NUL-terminated one after the other) for the
// page's text beside the canvas. Without room for the lines only the count
// is kept.
struct TextPages {
    int count;
    char* lines; // every display line, NUL-terminated
    size_t lines_used;
    size_t lines_room;
    size_t* starts; // where each page's first line begins in lines
    size_t starts_room;
    bool lines_kept; // false once an allocation failed
};
TextPages pages;

// A page of UTF-8: 33 lines of up to 80 bytes of 3 UTF-8 bytes each, a
// line feed after each, and the NUL.
char page_utf8[PAGE_LINES * (80 * 3 + 1) + 1];

// Room for at least need more bytes in *buffer, growing it by halves; false
// when there is none.
bool make_room(void** buffer, size_t* room, size_t used, size_t need, size_t unit)
{
    if (used + need <= *room) {
        return true;
    }
    size_t grown = *room + *room / 2 + need + 1024;
    void* moved = std::realloc(*buffer, grown * unit);
    if (moved == nullptr) {
        return false;
    }
    *buffer = moved;
    *room = grown;
    return true;
}

void forget_pages()
{
    std::free(pages.lines);
    std::free(pages.starts);
    pages = TextPages{};
}

// Keeps one display line of the page being read; once an allocation has
// failed, only the count goes on.
void keep_line(const char* line)
{
    const size_t length = std::strlen(line) + 1;
    if (pages.lines_kept &&
        !make_room(reinterpret_cast<void**>(&pages.lines), &pages.lines_room, pages.lines_used, length, 1)) {
        pages.lines_kept = false;
    }
    if (pages.lines_kept) {
        std::memcpy(pages.lines + pages.lines_used, line, length);
        pages.lines_used += length;
    }
}

// Reads the file's pages with the viewer's own page reader, as the page
// loop will show them.
bool read_pages(const char* file)
{
    forget_pages();
    pages.lines_kept = true;
    viewer.input_stream = text_file_open(file);
    if (viewer.input_stream == nullptr) {
        return false;
    }
    viewer.end_of_text = 0;
    bool ended = false;
    while (!ended) {
        ++pages.count;
        if (pages.lines_kept && !make_room(reinterpret_cast<void**>(&pages.starts), &pages.starts_room,
                                           static_cast<size_t>(pages.count - 1), 1, sizeof(size_t))) {
            pages.lines_kept = false;
        }
        if (pages.lines_kept) {
            pages.starts[pages.count - 1] = pages.lines_used;
        }
        ended = read_page(
            keep_line, [] { return true; }, [] { return false; });
    }
    const bool closed = text_file_close(viewer.input_stream) == 0;
    viewer.input_stream = nullptr;
    viewer.end_of_text = 0;
    return closed;
}

// Writes the UTF-8 of one display line into out and returns its length,
// walking it as draw_text_line does: a lead byte and the byte after it are
// one character; what code page 932 lacks is the geta mark.
size_t put_line(const uint8_t* line, char* out)
{
    constexpr uint32_t geta = 0x3013;
    size_t length = 0;
    while (*line != 0) {
        const uint8_t byte = *line++;
        uint32_t character = 0;
        if (is_lead_byte(byte) && *line != 0) {
            const uint8_t trail = *line++;
            character = is_sjis_lead_byte(byte) ? codec::cp932_character(byte, trail) : 0;
        } else {
            character = codec::cp932_character(byte, 0);
        }
        length += codec::put_utf8(character != 0 ? character : geta, out + length);
    }
    return length;
}

bool write_file(const char* path, const uint8_t* bytes, size_t count)
{
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes, 1, count, file) == count;
    return std::fclose(file) == 0 && written;
}

} // namespace

// Shows count bytes as the viewer's file; returns the viewer's exit status
// (or 1 when the bytes could not be put where the viewer reads them).
extern "C" EMSCRIPTEN_KEEPALIVE int moji_view_text(const uint8_t* bytes, size_t count)
{
    char program[] = "mojiview";
    char file[] = "/chosen-text";
    choice.converted = false; // until the text stream says otherwise
    if (!write_file(file, bytes, count) || !read_pages(file)) {
        forget_pages();
        return 1;
    }
    char* arguments[] = {program, file, nullptr};
    const int status = viewer_main(2, arguments);
    std::remove(file);
    return status;
}

// The charset that the last text shown was converted from ("UTF-8"), or ""
// when it was shown as it is.
extern "C" EMSCRIPTEN_KEEPALIVE const char* moji_text_converted_from()
{
    return choice.converted ? text_charset_name(choice.converted_from) : "";
}

// The text stream's news of the chosen file: a failure shows as the
// viewer's own "File not found."; a conversion, in the page's words.
void text_file_not_opened(const char*, int) {}

void text_file_converted(const char*, TextCharset charset)
{
    choice.converted = true;
    choice.converted_from = charset;
}

// The number of pages the viewer shows of the current text (0 before one).
extern "C" EMSCRIPTEN_KEEPALIVE int moji_text_page_count()
{
    return pages.count;
}

// Page number's lines (from 1) as UTF-8, each ended by a line feed; empty
// for a page out of range or when the lines could not be kept. Valid until
// the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* moji_text_page_lines(int number)
{
    page_utf8[0] = '\0';
    if (!pages.lines_kept || number < 1 || number > pages.count) {
        return page_utf8;
    }
    const size_t end = number < pages.count ? pages.starts[number] : pages.lines_used;
    size_t length = 0;
    for (size_t at = pages.starts[number - 1]; at < end;) {
        const char* line = pages.lines + at;
        length += put_line(reinterpret_cast<const uint8_t*>(line), page_utf8 + length);
        page_utf8[length++] = '\n';
        at += std::strlen(line) + 1;
    }
    page_utf8[length] = '\0';
    return page_utf8;
}
