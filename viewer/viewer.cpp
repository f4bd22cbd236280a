#include "viewer/viewer.h"

#include "common/console.h"
#include "platform/process.h"
#include "platform/viewer_platform.h"
#include "viewer/line_reader.h"
#include "viewer/text_drawing.h"
#include "viewer/viewer_state.h"

namespace {

constexpr uint8_t vga_mode = 0x12;
constexpr uint16_t serial_base_at_2f8 = 0x2F8;
constexpr uint16_t serial_base_at_3f8 = 0x3F8;
constexpr uint16_t text_colour = 7;
constexpr uint16_t end_marker_colour = 5;
constexpr uint16_t more_marker_colour = 3;
constexpr uint8_t stop_key = 27;
constexpr int failure_status = 1;
constexpr int close_failure_status = 255;

// "ビデオモードを変更します。" and "リターンキーを押してください。" in Shift_JIS.
constexpr char prompt_japanese_first[] = "\x83\x72\x83\x66\x83\x49\x83\x82\x81\x5b\x83\x68\x82\xf0"
                                         "\x95\xcf\x8d\x58\x82\xb5\x82\xdc\x82\xb7\x81\x42\n";
constexpr char prompt_japanese_second[] =
    "\x83\x8a\x83\x5e\x81\x5b\x83\x93\x83\x4c\x81\x5b\x82\xf0"
    "\x89\x9f\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42\n";
constexpr char prompt_english[] = "Push return key to change video mode.\n";

[[noreturn]] void fail(const char* message)
{
    console_write(message);
    platform_exit(failure_status);
}

// Draws a marker in its colour, returns to the text colour and waits.
uint8_t prompt_with_marker(uint16_t colour, const char* marker)
{
    set_text_colour(colour);
    draw_marker_line(marker);
    // Must precede the next page: clear_text_area writes 0 through the Map Mask, so with colour 5
    // (binary 101) still set, plane 1 would keep its old pixels.
    set_text_colour(text_colour);
    return wait_for_key();
}

} // namespace

uint8_t wait_for_key()
{
    while (!key_available()) {
    }
    return read_key();
}

void setup_display()
{
    const uint16_t serial_base = read_serial_port_base();
    if (serial_base != serial_base_at_2f8 && serial_base != serial_base_at_3f8) {
        fail("Error: This machine is not IBM PC/AT compatible.\n");
    }
    if (is_dbcs_console()) {
        console_write(prompt_japanese_first);
        console_write(prompt_japanese_second);
    } else {
        console_write(prompt_english);
    }
    (void)read_key();
    // Drops bit 7, so a reading of 0x83 is saved as 0x03. Read before the switch, or
    // restore_display would set 0x12 again.
    viewer.saved_video_mode = static_cast<uint16_t>(get_video_mode() & 0x7F);
    set_video_mode(vga_mode);
    if (get_video_mode() != vga_mode) {
        fail("Error: Cannot change video mode\n");
    }
    set_text_colour(text_colour);
}

void restore_display()
{
    set_video_mode(viewer.saved_video_mode);
}

int16_t show_page()
{
    return read_page(
        draw_text_line,
        [] {
            (void)prompt_with_marker(end_marker_colour, "[ EOF ]");
            return int16_t{0};
        },
        [] {
            return prompt_with_marker(more_marker_colour, "--- more ---") == stop_key ? int16_t{-1}
                                                                                      : int16_t{0};
        });
}

void run_viewer()
{
    setup_display();
    // Set before clear_text_area, which reaches display memory through this origin.
    viewer.frame_buffer = DisplayAddress{0};
    clear_text_area();
    viewer.column = 0;
    viewer.row = 0;
    viewer.end_of_text = 0;
    viewer.inverse = 0;
    while (show_page() != -1 && viewer.end_of_text == 0) {
    }
    restore_display();
}

int viewer_main(int argc, char** argv)
{
    console_write("<<< Moji Viewer \"mojiview\"");
    console_write(" version 1.0");
    console_write(" >>>\n");
    console_write("\n");
    if (argc != 2) {
        console_write("Usage: mojiview filename\n");
        return failure_status;
    }
    viewer.input_stream = text_file_open(argv[1]);
    if (viewer.input_stream == nullptr) {
        console_write("File not found.\n");
        return failure_status;
    }
    run_viewer();
    const int16_t closed = text_file_close(viewer.input_stream);
    viewer.input_stream = nullptr;
    return closed == 0 ? 0 : close_failure_status;
}
