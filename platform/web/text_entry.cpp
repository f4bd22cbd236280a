// The page's first task: a text chosen in the page, shown by the viewer's
// own entry as the Linux build runs it for "mojiview FILE".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <emscripten.h>

#include "codec/cp932_utf8.h"
#include "platform/emulated/text_file.h"
#include "platform/web/page_bridge.h"
#include "platform/web/text_pages.h"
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
// the same line reader on a stream of its own: their count, and each page's
// display lines (the Shift_JIS the viewer draws, NUL-terminated one after
// the other) for the page's text beside the canvas. They are read while the
// viewer waits with a page shown (text_pages.h), so that the first page does
// not wait for the count. Without room for the lines only the count is kept.
struct TextPages {
    const char* file; // the text's file, until every page is read
    TextFile* stream; // the pages' own stream of it, once opened
    int count;        // pages read so far
    bool counted;     // every page is read: count is the text's
    char* lines;      // every display line, NUL-terminated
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

// The pages' stream is only read: its close tells nothing that the
// viewer's own does not.
void close_pages_stream()
{
    if (pages.stream != nullptr) {
        (void)text_file_close(pages.stream);
        pages.stream = nullptr;
    }
    pages.file = nullptr;
}

void forget_pages()
{
    close_pages_stream();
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

// Every page is read (or the pages' stream did not open, and the count
// stays unknown): the stream is closed and the page told the count.
void finish_pages()
{
    close_pages_stream();
    if (pages.counted) {
        web_page::announce_page_count(pages.count);
    }
}

// Reads the next page with the viewer's own page reader, as the page loop
// will show it. The reader works on the viewer's record, which is the
// viewer's again afterwards.
void read_next_page()
{
    const ViewerState kept = viewer;
    viewer.input_stream = pages.stream;
    viewer.end_of_text = 0;
    ++pages.count;
    if (pages.lines_kept && !make_room(reinterpret_cast<void**>(&pages.starts), &pages.starts_room,
                                       static_cast<size_t>(pages.count - 1), 1, sizeof(size_t))) {
        pages.lines_kept = false;
    }
    if (pages.lines_kept) {
        pages.starts[pages.count - 1] = pages.lines_used;
    }
    pages.counted = read_page(
        keep_line, [] { return true; }, [] { return false; });
    viewer = kept;
}

// Reads one more page; false once there are no more to read.
bool read_a_page()
{
    if (pages.file == nullptr) {
        return false;
    }
    if (pages.stream == nullptr) {
        pages.stream = text_file_open(pages.file);
        if (pages.stream == nullptr) {
            pages.lines_kept = false;
            finish_pages();
            return false;
        }
    }
    read_next_page();
    if (pages.counted) {
        finish_pages();
    }
    return !pages.counted;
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
    forget_pages();
    if (!write_file(file, bytes, count)) {
        return 1;
    }
    pages.file = file;
    pages.lines_kept = true;
    char* arguments[] = {program, file, nullptr};
    const int status = viewer_main(2, arguments);
    close_pages_stream();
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

void text_pages_read_through(int page)
{
    while (pages.count < page && read_a_page()) {
    }
}

bool text_pages_read_more(double budget_ms)
{
    const double end = emscripten_get_now() + budget_ms;
    bool more = true;
    while (more && emscripten_get_now() < end) {
        more = read_a_page();
    }
    return more;
}
