// Shows arbitrary bytes as a text file, as the page loop does: display lines
// from the line reader, each drawn into the emulated display right away, 33
// to a page with the prompt's marker under them, the next page's first line
// wrapping to the top after a clear. The text stream is kept in memory and
// follows the text-stream rules: carriage returns dropped, the first 0x1A
// ends the text, the end is reported on every later read, one byte of
// push-back. Checked on every line:
// - the display line: at most 80 columns, no byte below 0x20, no lead byte
//   without its trail byte, nothing written past its NUL;
// - what it took from the stream: the line shows its bytes in order, drops
//   none, ends only at a line feed, at the end of the text or when full, and
//   pushes back nothing but the byte just read, once at most;
// - the drawing: a line sets pixels only in its own row's eight glyph scan
//   lines and within its own columns (so never at x 560-639, nor on scan
//   lines 12r+8..12r+11 or 408-479); the only other writes are the zeros of
//   a clear, which covers the whole text area and nothing beyond; the row
//   moves on by one and wraps to 0 only after row 33.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/emulated/vga_memory.h"
#include "platform/viewer_platform.h"
#include "viewer/byte_classes.h"
#include "viewer/line_reader.h"
#include "viewer/text_drawing.h"
#include "viewer/viewer_state.h"

namespace {

constexpr int page_lines = 33;
constexpr uint8_t carriage_return = 0x0D;
constexpr uint8_t end_of_file_mark = 0x1A;
constexpr uint8_t line_feed = 0x0A;
constexpr int line_limit = 80;
constexpr int glyph_height = 8;
constexpr size_t text_area_bytes = static_cast<size_t>(text_area_height) * bytes_per_scan_line;
constexpr char unwritten = '\x55';

// Each page starts on a cleared area and the line reader keeps nothing from
// one line to the next but the stream's position, so a few pages, with a
// wrap between each two, show all that more of them could; the bound keeps
// the clears (32,640 writes each) from dominating a run of many short lines.
constexpr int most_pages = 4;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

VgaMemory display;

} // namespace

// The text file: the fuzzer's bytes, with a log of what the line being read
// has taken from it.
struct TextFile {
    const uint8_t* bytes;
    size_t size;
    size_t next;
    bool ended;
    int pushed_back; // the byte to deliver again, or -1
    int last_read;   // what the last read gave: a byte, or -1 for the end
    uint8_t taken[2 * line_limit + 2];
    size_t taken_count;
    int pushes; // push-backs during the line being read
};

namespace {

TextFile text;

void start_line()
{
    text.taken_count = 0;
    text.pushes = 0;
    text.last_read = -1;
}

} // namespace

int16_t text_file_read(TextFile* file)
{
    check(file == &text);
    int byte = -1;
    if (text.pushed_back >= 0) {
        byte = text.pushed_back;
        text.pushed_back = -1;
    } else if (!text.ended) {
        while (text.next < text.size && text.bytes[text.next] == carriage_return) {
            ++text.next;
        }
        if (text.next == text.size || text.bytes[text.next] == end_of_file_mark) {
            text.ended = true;
        } else {
            byte = text.bytes[text.next++];
        }
    }
    text.last_read = byte;
    if (byte >= 0) {
        check(text.taken_count < sizeof text.taken); // a line this long has lost bytes
        text.taken[text.taken_count++] = static_cast<uint8_t>(byte);
    }
    return static_cast<int16_t>(byte);
}

void text_file_unread(TextFile* file, uint8_t byte)
{
    check(file == &text);
    check(text.pushed_back < 0 && text.pushes == 0 && text.last_read == byte && text.taken_count > 0);
    --text.taken_count;
    ++text.pushes;
    text.pushed_back = byte;
}

namespace {

// Where the line being drawn may set pixels, and the clear it may make.
struct DrawingBounds {
    int row;                              // the text row the line goes to
    int columns;                          // its width in columns
    long clearing_writes;                 // zeros written during the line
    uint8_t cleared[text_area_bytes / 8]; // one bit per byte of the text area
};

DrawingBounds bounds;

} // namespace

uint8_t display_read(uint16_t offset)
{
    check(offset < VgaMemory::plane_size);
    return display.read(offset);
}

void display_write(uint16_t offset, uint8_t value)
{
    check(offset < text_area_bytes); // scan lines 408-479 are never touched
    if (value == 0) {
        ++bounds.clearing_writes;
        bounds.cleared[offset / 8] = static_cast<uint8_t>(bounds.cleared[offset / 8] | 1u << (offset % 8));
    } else {
        const int scan_line = offset / bytes_per_scan_line;
        const int byte_in_line = offset % bytes_per_scan_line;
        const int last_byte = (cell_width * bounds.columns - 1) / 8;
        check(bounds.columns > 0 && byte_in_line <= last_byte);
        check(scan_line / row_height == bounds.row && scan_line % row_height < glyph_height);
    }
    display.write(offset, value);
}

namespace {

// The line in viewer.line_buffer keeps the display-line contract; returns
// its width in columns.
int check_display_line()
{
    const char* line = viewer.line_buffer;
    const size_t length = strnlen(line, sizeof viewer.line_buffer);
    check(length <= static_cast<size_t>(line_limit));
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = static_cast<uint8_t>(line[i]);
        check(!is_control_byte(byte));
        if (is_lead_byte(byte)) {
            check(i + 1 < length); // a trail byte, and it is no control byte either
            ++i;
            check(!is_control_byte(static_cast<uint8_t>(line[i])));
        }
    }
    for (size_t i = length + 1; i < sizeof viewer.line_buffer; ++i) {
        check(line[i] == unwritten);
    }
    return static_cast<int>(length);
}

// The line shows what it took from the stream: every byte other than the
// spaces and underscores that the reader makes up stands in the taken bytes
// in the same order (a pair as two bytes in a row), and each taken byte gave
// at least one column, but for a line feed, which ends the line and is taken
// only as its last byte.
void check_line_against_stream(int columns)
{
    const bool ended_by_line_feed = text.taken_count > 0 && text.taken[text.taken_count - 1] == line_feed;
    for (size_t i = 0; i + 1 < text.taken_count; ++i) {
        check(text.taken[i] != line_feed);
    }
    check(static_cast<size_t>(columns) + (ended_by_line_feed ? 1 : 0) >= text.taken_count);
    size_t next_taken = 0;
    for (int i = 0; i < columns; ++i) {
        const uint8_t shown = static_cast<uint8_t>(viewer.line_buffer[i]);
        if (shown == ' ' || shown == '_') {
            continue;
        }
        if (is_lead_byte(shown)) {
            // A pair shown is a pair taken: lead and trail byte in a row.
            const uint8_t trail = static_cast<uint8_t>(viewer.line_buffer[++i]);
            while (next_taken + 1 < text.taken_count &&
                   (text.taken[next_taken] != shown || text.taken[next_taken + 1] != trail)) {
                ++next_taken;
            }
            check(next_taken + 1 < text.taken_count);
            next_taken += 2;
            continue;
        }
        while (next_taken < text.taken_count && text.taken[next_taken] != shown) {
            ++next_taken;
        }
        check(next_taken < text.taken_count);
        ++next_taken;
    }
    if (viewer.end_of_text != 0) {
        check(text.ended && text.pushed_back < 0);
    } else if (!ended_by_line_feed) {
        // Only a full line ends elsewhere: 80 columns, or 79 before a pair.
        check(columns == line_limit || (columns == line_limit - 1 && text.pushes == 1));
    }
    check(text.taken_count > 0 || viewer.end_of_text != 0);
}

// Draws one line (a marker when inverse) and checks where it went.
void draw_checked(const char* line, int columns, bool marker)
{
    const int row_before = viewer.row;
    const bool wraps = row_before > text_rows - 1;
    bounds.row = wraps ? 0 : row_before;
    bounds.columns = columns;
    bounds.clearing_writes = 0;
    std::memset(bounds.cleared, 0, sizeof bounds.cleared);
    if (marker) {
        draw_marker_line(line);
    } else {
        draw_text_line(line);
    }
    check(viewer.column == 0 && viewer.inverse == 0);
    check(viewer.row == bounds.row + 1);
    if (wraps) {
        check(bounds.clearing_writes == static_cast<long>(text_area_bytes));
        for (uint8_t bits : bounds.cleared) {
            check(bits == 0xFF);
        }
    } else {
        check(bounds.clearing_writes == 0);
    }
}

void draw_marker(uint8_t colour, const char* marker)
{
    display.set_map_mask(colour);
    draw_checked(marker, static_cast<int>(std::strlen(marker)), true);
    display.set_map_mask(7);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    text = TextFile{};
    text.bytes = data;
    text.size = size;
    text.pushed_back = -1;
    text.last_read = -1;
    viewer = ViewerState{};
    viewer.input_stream = &text;
    viewer.frame_buffer = DisplayAddress{0};
    display.clear();
    display.set_map_mask(7);

    for (int page = 0; page < most_pages && viewer.end_of_text == 0; ++page) {
        for (int line = 0; line < page_lines; ++line) {
            std::memset(viewer.line_buffer, unwritten, sizeof viewer.line_buffer);
            start_line();
            read_display_line(viewer.line_buffer);
            const int columns = check_display_line();
            check_line_against_stream(columns);
            draw_checked(viewer.line_buffer, columns, false);
            if (viewer.end_of_text != 0) {
                break;
            }
        }
        if (viewer.end_of_text != 0) {
            draw_marker(5, "[ EOF ]");
        } else {
            draw_marker(3, "--- more ---");
        }
    }
    return 0;
}
