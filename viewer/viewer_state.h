// The viewer's one global record. Zero at program start; the entry opens and
// closes the stream, the page loop resets the counters, the line reader and
// the drawing code work on the fields named for them.
#pragma once

#include <cstdint>

#include "platform/viewer_platform.h"

inline constexpr int line_buffer_size = 256;

struct ViewerState {
    TextFile* input_stream;             // the file named on the command line
    char line_buffer[line_buffer_size]; // the current display line, NUL-terminated
    int16_t column;                     // text column of the next glyph, 0..80
    int16_t row;                        // text row of the next line, 0..34
    int16_t end_of_text;                // 1 once the reader has met the end of the text
    int16_t inverse;                    // 1 while a marker line is drawn
    DisplayAddress frame_buffer;        // origin of every display-memory access
    uint16_t saved_video_mode;          // the mode in force before the switch
};

extern ViewerState viewer;
