#include "tests/viewer/fake_platform.h"

#include <gtest/gtest.h>

#include "platform/emulated/text_file.h"
#include "platform/viewer_platform.h"
#include "tests/support/process_trap.h"
#include "viewer/viewer_state.h"

namespace fake {

Machine* current = nullptr;

// 408 scan lines of 80 bytes make 32640, so offset 32639 is still text area and 32640 is counted
// as below it.
constexpr uint16_t text_area_bytes = 408 * 80;
constexpr uint8_t escape = 27;

// Keeps the waits from hanging when a test gives too few keys.
void note_script_ran_out()
{
    ++current->keys_run_out;
    if (!current->keys_may_run_out) {
        ADD_FAILURE() << "the viewer waited for more keys than the test scripted";
    }
}

Machine& machine()
{
    if (current == nullptr) {
        current = new Machine;
    }
    return *current;
}

// References taken from machine() before this call dangle afterwards.
void reset()
{
    delete current;
    current = new Machine;
}

} // namespace fake

using fake::machine;

uint16_t read_serial_port_base()
{
    return machine().serial_base;
}

bool is_dbcs_console()
{
    return machine().dbcs;
}

bool key_available()
{
    fake::Machine& m = machine();
    ++m.polls;
    if (m.keys.empty()) {
        return true; // read_key answers with Escape and reports it
    }
    // One entry fails one poll: a script of no_key_yet, no_key_yet, 'a' answers false, false,
    // true.
    if (m.keys.front() == fake::no_key_yet) {
        m.keys.pop_front();
        return false;
    }
    return true;
}

uint8_t read_key()
{
    fake::Machine& m = machine();
    if (m.before_key_read) {
        m.before_key_read();
    }
    // Recorded before the key is taken, so a read past the end of the script is recorded too.
    m.key_reads.push_back({m.vga, viewer.row, test_support::console_output(), m.video_mode});
    while (!m.keys.empty() && m.keys.front() == fake::no_key_yet) {
        m.keys.pop_front();
    }
    if (m.keys.empty()) {
        fake::note_script_ran_out();
        return fake::escape;
    }
    const int code = m.keys.front();
    m.keys.pop_front();
    return static_cast<uint8_t>(code);
}

uint8_t get_video_mode()
{
    return static_cast<uint8_t>(machine().video_mode & 0x7F);
}

void set_video_mode(uint16_t mode)
{
    fake::Machine& m = machine();
    m.modes_set.push_back(mode);
    const uint8_t number = static_cast<uint8_t>(mode & 0x7F);
    // A refused mode appears in modes_set, but mode, map mask and memory stay as they were.
    if (number == 0x12 && m.refuse_vga_mode) {
        return;
    }
    m.video_mode = number;
    m.vga.set_map_mask(0x0F); // a mode set leaves every plane enabled
    // Bit 7 asks to keep the display memory: 0x12 clears it, 0x92 does not.
    if ((mode & 0x80) == 0) {
        m.vga.clear();
    }
}

void set_text_colour(uint16_t plane_mask)
{
    machine().masks_set.push_back(plane_mask);
    machine().vga.set_map_mask(static_cast<uint8_t>(plane_mask & 0xFF));
}

uint8_t display_read(uint16_t offset)
{
    return machine().vga.read(offset);
}

void display_write(uint16_t offset, uint8_t value)
{
    if (offset >= fake::text_area_bytes) {
        ++machine().writes_below_text_area;
    }
    machine().vga.write(offset, value);
}

void text_file_not_opened(const char*, int error)
{
    fake::machine().open_error = error;
}

void text_file_converted(const char*, TextCharset charset)
{
    fake::machine().converted_from = charset;
}
