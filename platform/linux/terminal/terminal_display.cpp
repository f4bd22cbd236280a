/*
 * Shows the emulated VGA page in a terminal as sixel or kitty graphics. Queries go out through
 * terminal_query(), and the decoder leaves the answers in terminal_replies(). measure() refreshes
 * the stored size, terminal_room() merges it with those replies into pixels, and terminal_scale()
 * turns the pixels into a whole-number scale or 0. Opening refuses a room of scale 0. Each drawn
 * frame works out its room again, then goes from palette colours through an encoder into one
 * output string. The state between calls sits in terminal_screen and query, and drawing does
 * nothing until opening has succeeded.
 */
#include "platform/linux/terminal/terminal_display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/linux/terminal/kitty_encoder.h"
#include "platform/linux/terminal/sixel_encoder.h"

namespace host_viewer {

namespace {

// How long a terminal may take to answer our queries before it counts as
// one without graphics; its reply may still come later and is then dropped.
constexpr int query_timeout_ms = 400;

// The device attributes always come last, so that their reply ends the wait
// for all the queries before them. A kitty graphics query: one RGB pixel,
// not kept.
constexpr char kitty_query[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
// The largest sixel image (xterm: at most its maxGraphicSize and its window);
// asked only of a sixel terminal, since others may not know the sequence.
constexpr char sixel_limit_query[] = "\x1b[?2;1;0S";
// The text area and the character cell in pixels, where the kernel does not know.
constexpr char size_queries[] = "\x1b[14t\x1b[16t";
constexpr char device_attributes_query[] = "\x1b[c";

// The alternate screen with the cursor hidden; leaving first ends any
// graphics string that a signal may have cut.
constexpr char enter_screen[] = "\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J";
constexpr char leave_sixel_screen[] = "\x1b\\\x1b[?25h\x1b[?1049l";
// The images are deleted while the alternate screen is still up. With q=2 the terminal sends no
// response, which would otherwise arrive as input.
constexpr char leave_kitty_screen[] = "\x1b\\\x1b_Ga=d,d=A,q=2\x1b\\\x1b[?25h\x1b[?1049l";
// Clears the screen and, on a kitty terminal, deletes its images.
constexpr char clear_screen[] = "\x1b[2J\x1b[H";
constexpr char delete_kitty_images[] = "\x1b_Ga=d,d=A,q=2\x1b\\";

struct TerminalDisplayState {
    bool open = false;
    TerminalGraphics kind = TerminalGraphics::none;
    TerminalSize size;
    // The scale of the last frame drawn, or 0 when no frame stands on the screen. No drawable
    // scale equals 0, so the next frame after a 0 counts as a change of scale and clears first.
    int scale = 0;
    bool clear_first = true;
    uint8_t frame[VgaMemory::width * VgaMemory::height] = {};
    std::string graphics;
    std::string output;
    char failure[300] = "";
};
TerminalDisplayState terminal_screen;

struct QueryState {
    // The reply count just before the latest request; a higher count means that request was
    // answered.
    int device_attributes_before = 0;
    const char* missing = ""; // why the last detection found no graphics
};
QueryState query;

bool device_attributes_answered()
{
    return terminal_replies().device_attributes > query.device_attributes_before;
}

// Sends the queries, the device attributes last, and waits for their reply.
bool ask_terminal(const char* first, bool sizes)
{
    std::string request = first;
    if (sizes) {
        request += size_queries;
    }
    request += device_attributes_query;
    // Must be read before the request is sent: if the count was 1, the wait ends once it reaches
    // 2.
    query.device_attributes_before = terminal_replies().device_attributes;
    return terminal_query(request.c_str(), query_timeout_ms, device_attributes_answered);
}

bool kernel_knows_pixels(const TerminalSize& size)
{
    return size.width > 0 && size.height > 0;
}

// Stores the kernel's size and asks the terminal only for what is still missing, so a kitty
// terminal whose pixel size the kernel knows is sent nothing. Otherwise this can block for the
// whole query timeout. The result of the query is not checked: without an answer, terminal_room()
// works with the replies already held.
void measure(bool ask_sixel_limit)
{
    terminal_size(terminal_screen.size);
    const bool sizes = !kernel_knows_pixels(terminal_screen.size);
    if ((ask_sixel_limit || sizes) && terminal_on_stdin_and_stdout()) {
        ask_terminal(ask_sixel_limit ? sixel_limit_query : "", sizes);
    }
}

int pick(int first, int second)
{
    return first > 0 ? first : second;
}

// A limit of 0 means that none is known: 1000 with limit 800 gives 800, but with limit 0 stays
// 1000.
int smaller_limit(int value, int limit)
{
    return limit > 0 && limit < value ? limit : value;
}

int room_width(const TerminalRoom& room)
{
    return smaller_limit(room.area_width, room.image_width);
}

// The text row comes off the area before the image limit is applied, because the limit concerns
// the image alone: area 500, row 20 and limit 1000 leave 480.
int room_height(const TerminalRoom& room)
{
    return smaller_limit(room.area_height - room.kept_row, room.image_height);
}

TerminalRoom measured_room()
{
    return terminal_room(terminal_screen.kind, terminal_screen.size, terminal_replies());
}

// In place of a page that would be cut off: what the terminal lacks.
void show_too_small(const TerminalRoom& room)
{
    char text[300];
    describe_too_small(room, terminal_screen.size, text, sizeof text);
    terminal_screen.output.assign(clear_screen);
    if (terminal_screen.kind == TerminalGraphics::kitty) {
        terminal_screen.output += delete_kitty_images;
    }
    terminal_screen.output += "mojiview: ";
    terminal_screen.output += text;
    terminal_write(terminal_screen.output.data(), terminal_screen.output.size());
}

} // namespace

// Names must match exactly, including case. On false, choice keeps the value it had.
bool parse_display_choice(const char* value, DisplayChoice& choice)
{
    struct Name {
        const char* name;
        DisplayChoice choice;
    };
    static constexpr Name names[] = {
        {"auto", DisplayChoice::automatic},
        {"window", DisplayChoice::window},
        {"sixel", DisplayChoice::sixel},
        {"kitty", DisplayChoice::kitty},
    };
    if (value == nullptr || value[0] == '\0') {
        choice = DisplayChoice::automatic;
        return true;
    }
    for (const Name& entry : names) {
        if (std::strcmp(value, entry.name) == 0) {
            choice = entry.choice;
            return true;
        }
    }
    return false;
}

bool display_choice_is_valid()
{
    DisplayChoice choice = DisplayChoice::automatic;
    const char* value = std::getenv(display_variable);
    if (parse_display_choice(value, choice)) {
        return true;
    }
    // value is not null here, since a missing variable was already accepted as automatic.
    std::fprintf(stderr, "mojiview: %s=%s names no display; use window, sixel, kitty or auto\n",
                 display_variable, value);
    return false;
}

TerminalGraphics detect_terminal_graphics()
{
    if (!terminal_on_stdin_and_stdout()) {
        query.missing = "standard input and output are not one terminal";
        return TerminalGraphics::none;
    }
    terminal_keyboard_on();
    // The decoder accepts a kitty OK only while the device attributes count is 0, so without this
    // reset a second detection could not find kitty graphics.
    terminal_replies_forget();
    if (!ask_terminal(kitty_query, false)) {
        query.missing = "the terminal did not answer its graphics query within 0.4 s";
        return TerminalGraphics::none;
    }
    const TerminalReplies& replies = terminal_replies();
    // Kitty is tested first and wins when a terminal offers both.
    if (replies.kitty_graphics) {
        return TerminalGraphics::kitty;
    }
    if (replies.sixel) {
        return TerminalGraphics::sixel;
    }
    query.missing = "the terminal draws neither sixel nor kitty graphics";
    return TerminalGraphics::none;
}

const char* terminal_graphics_missing()
{
    return query.missing;
}

// Each axis takes the first known source: the kernel, then the reported text area, then cell size
// times cell count. For example, 80 x 25 cells of 8 x 16 pixels give 640 x 400.
TerminalRoom terminal_room(TerminalGraphics kind, const TerminalSize& size, const TerminalReplies& replies)
{
    TerminalRoom room;
    room.area_width = kernel_knows_pixels(size) ? size.width : 0;
    room.area_height = kernel_knows_pixels(size) ? size.height : 0;
    room.area_width = pick(room.area_width, replies.text_area_width);
    room.area_height = pick(room.area_height, replies.text_area_height);
    room.area_width = pick(room.area_width, replies.cell_width * size.columns);
    room.area_height = pick(room.area_height, replies.cell_height * size.rows);
    if (kind == TerminalGraphics::sixel) {
        // Without a reported cell height the row is estimated from the area: 768 pixels over 24
        // rows give 32.
        room.kept_row = pick(replies.cell_height, size.rows > 0 ? room.area_height / size.rows : 0);
        room.image_width = replies.graphics_max_width;
        room.image_height = replies.graphics_max_height;
    }
    return room;
}

int terminal_scale(const TerminalRoom& room)
{
    if (room.area_width <= 0 || room.area_height <= 0) {
        return 1; // nothing known: drawn as it is
    }
    // Both divisions round down and the smaller result wins. An area of 1300 x 1000 with a kept
    // row of 50 gives 2 by width but 950 / 480 = 1 by height, so the scale is 1.
    const int by_width = room_width(room) / VgaMemory::width;
    const int by_height = room_height(room) / VgaMemory::height;
    const int scale = by_width < by_height ? by_width : by_height;
    return scale < 0 ? 0 : scale;
}

// The first message covers an area that is itself too small: 640 x 490 with a row of 20 leaves
// 470, so it asks for 640 x 500. Otherwise only the sixel image limit can have brought the scale
// to 0. text_size must be positive; longer text is cut to fit.
void describe_too_small(const TerminalRoom& room, const TerminalSize& size, char* text, int text_size)
{
    const auto room_size = static_cast<std::size_t>(text_size);
    if (room.area_width < VgaMemory::width || room.area_height - room.kept_row < VgaMemory::height) {
        std::snprintf(text, room_size,
                      "the terminal is too small: it has %d x %d pixels (%d x %d characters) and the display "
                      "needs %d x %d%s; make the window larger or the font smaller",
                      room.area_width, room.area_height, size.columns, size.rows, VgaMemory::width,
                      VgaMemory::height + room.kept_row,
                      room.kept_row > 0 ? " (640 x 480 and a text row)" : "");
        return;
    }
    std::snprintf(
        text, room_size,
        "the terminal draws sixel images of at most %d x %d pixels and the display needs 640 x 480; "
        "raise that limit (xterm: its maxGraphicSize resource)",
        smaller_limit(room.area_width, room.image_width), smaller_limit(room.area_height, room.image_height));
}

bool terminal_display_open(TerminalGraphics kind)
{
    // An open display stays as it is, even when another kind is passed.
    if (terminal_screen.open) {
        return true;
    }
    if (kind == TerminalGraphics::none) {
        return false;
    }
    if (isatty(STDOUT_FILENO) == 0) {
        std::snprintf(terminal_screen.failure, sizeof terminal_screen.failure,
                      "standard output is no terminal to draw %s graphics on",
                      kind == TerminalGraphics::kitty ? "kitty" : "sixel");
        return false;
    }
    // Has to come before measure(), whose query needs the keyboard mode.
    terminal_keyboard_on();
    terminal_screen.kind = kind;
    measure(kind == TerminalGraphics::sixel);
    const TerminalRoom room = measured_room();
    if (terminal_scale(room) == 0) {
        describe_too_small(room, terminal_screen.size, terminal_screen.failure,
                           sizeof terminal_screen.failure);
        return false;
    }
    terminal_screen.open = true;
    terminal_screen.scale = 0;
    terminal_screen.clear_first = true;
    terminal_screen_enter(enter_screen,
                          kind == TerminalGraphics::kitty ? leave_kitty_screen : leave_sixel_screen);
    return true;
}

const char* terminal_display_failure()
{
    return terminal_screen.failure;
}

void terminal_display_close()
{
    if (!terminal_screen.open) {
        return;
    }
    terminal_screen_leave();
    terminal_screen.open = false;
}

bool terminal_display_is_open()
{
    return terminal_screen.open;
}

void terminal_display_show(const VgaMemory& vga, bool changed)
{
    if (!terminal_screen.open) {
        return;
    }
    // Taking the redraw request also clears it, so it is read before the test of changed and turns
    // an unchanged page into one to draw.
    if (terminal_take_redraw()) {
        measure(terminal_screen.kind == TerminalGraphics::sixel);
        terminal_screen.clear_first = true;
        changed = true;
    }
    if (!changed) {
        return;
    }
    const TerminalRoom room = measured_room();
    const int scale = terminal_scale(room);
    if (scale == 0) {
        show_too_small(room);
        // Once the page fits again, the scale differs from 0 and the message is cleared away.
        terminal_screen.scale = 0;
        return;
    }
    if (scale != terminal_screen.scale) {
        terminal_screen.clear_first = true;
        terminal_screen.scale = scale;
    }
    vga.colours(terminal_screen.frame);
    if (terminal_screen.kind == TerminalGraphics::kitty) {
        if (!encode_kitty(terminal_screen.frame, scale, terminal_screen.graphics)) {
            // clear_first is still set if it was, so a clear that is due waits for the next frame
            // that encodes.
            return;
        }
    } else {
        encode_sixel(terminal_screen.frame, scale, terminal_screen.graphics);
    }
    // Without a clear, the cursor only goes home and the new image covers the old one at the same
    // scale and place.
    terminal_screen.output.assign(terminal_screen.clear_first ? clear_screen : "\x1b[H");
    terminal_screen.output += terminal_screen.graphics;
    terminal_screen.clear_first = false;
    terminal_write(terminal_screen.output.data(), terminal_screen.output.size());
}

} // namespace host_viewer
