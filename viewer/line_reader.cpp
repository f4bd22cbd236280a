/*
 * Cuts the viewer's input stream into lines by display column, a double-byte character taking two.
 * Bytes come through next_byte, which also flags the end of the text. A line that fills all 80
 * columns ends without reading on, so whatever follows, even a line feed, is left for the next
 * call.
 */
#include "viewer/line_reader.h"

#include <cstdint>

#include "viewer/byte_classes.h"
#include "viewer/viewer_state.h"

namespace {

constexpr int16_t line_columns = 80;
constexpr int16_t tab_width = 4;
constexpr uint8_t line_feed = 0x0A;
constexpr uint8_t tab = 0x09;
constexpr char substitute = '_';

// One byte of the stream, or -1 at the end of the text (and the flag set).
int16_t next_byte()
{
    const int16_t byte = text_file_read(viewer.input_stream);
    if (byte < 0) {
        viewer.end_of_text = 1;
    }
    return byte;
}

} // namespace

void read_display_line(char* line)
{
    int16_t count = 0;
    while (count < line_columns) {
        const int16_t got = next_byte();
        if (got < 0 || got == line_feed) {
            break;
        }
        const uint8_t byte = static_cast<uint8_t>(got);
        if (byte == tab) {
            // The next multiple of 4: a tab at column 5 fills up to 8. As 80 is itself such a
            // multiple, stop cannot pass the limit.
            const int16_t stop = static_cast<int16_t>((count / tab_width + 1) * tab_width);
            while (count < stop) {
                line[count++] = ' ';
            }
        } else if (is_control_byte(byte)) {
            line[count++] = substitute;
        } else if (!is_lead_byte(byte)) {
            line[count++] = static_cast<char>(byte);
        } else if (count == line_columns - 1) {
            // The pair would straddle the limit: it opens the next line instead.
            text_file_unread(viewer.input_stream, byte);
            break;
        } else {
            const int16_t trail = next_byte();
            // The line feed is used up here, so it ends this line and does not open an empty one.
            if (trail < 0 || trail == line_feed) {
                line[count++] = substitute;
                break;
            }
            // Both bytes are used up, so a tab in this place is not expanded. count is at most 78
            // here, which leaves room for two columns.
            if (is_control_byte(static_cast<uint8_t>(trail))) {
                line[count++] = substitute;
                line[count++] = substitute;
            } else {
                line[count++] = static_cast<char>(byte);
                line[count++] = static_cast<char>(trail);
            }
        }
    }
    line[count] = '\0';
}
