// The viewer's PC services on DOS, each the BIOS, DOS or VGA service named
// for it: the BIOS data area, INT 21h functions 63h, 0Bh and 07h, INT 10h
// functions 0Fh and 00h, the sequencer's Map Mask and display memory.
//
// One addition: once the mode has been switched, handlers for INT 23h and
// INT 24h are in place, so that neither a Ctrl-C or Ctrl-Break that ends
// the program during a key test nor a disk error while the text is read
// leaves the user at a DOS prompt in graphics mode. While the mode is
// switched each first sets the video mode back. DOS then ends the program
// on a Ctrl-C as it always does. A critical error is answered Fail where DOS
// allows it, so the read fails and the viewer ends with a message
// (text_file.cpp); otherwise DOS's own handler answers it, in text mode.
#include "platform/viewer_platform.h"
#include "platform/dos/dos_calls.h"

extern "C" uint32_t dos_previous_break; // offset, then segment
extern "C" void dos_break_entry();
extern "C" uint32_t dos_previous_critical_error;
extern "C" uint8_t dos_critical_error_flags; // AH of the INT 24h call
extern "C" void dos_critical_entry();

namespace {

constexpr uint16_t bios_data_segment = 0x40;
constexpr uint16_t first_serial_port = 0x00;
constexpr uint16_t sequencer_index_port = 0x3C4;
constexpr uint16_t map_mask_index = 2;
constexpr uint8_t fail_allowed_bit = 0x08; // in the flags of an INT 24h call
constexpr uint8_t answer_fail = 3;
constexpr uint8_t answer_by_previous_handler = 0xFF;

struct VideoState {
    bool switched;           // a mode other than the one found at the start is set
    uint8_t mode_at_start;   // the mode in force before the viewer's first switch
    bool handlers_installed; // dos_break_entry and dos_critical_entry are in place
};
VideoState video;

// A zero word that DS:SI points at when function 63h is not supported.
const uint16_t no_lead_byte_ranges = 0;

uint8_t bios_video_mode()
{
    uint16_t ax = 0x0F00;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp" : "+a"(ax) : : "bx", "cx", "dx", "si", "di");
    return static_cast<uint8_t>(ax & 0x7F);
}

void bios_set_video_mode(uint8_t mode)
{
    uint16_t ax = mode;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(ax)
                 :
                 : "bx", "cx", "dx", "si", "di", "memory");
}

void install_handlers()
{
    if (video.handlers_installed) {
        return;
    }
    dos_previous_break = dos::get_vector(dos::break_vector);
    dos_previous_critical_error = dos::get_vector(dos::critical_error_vector);
    dos::set_vector(dos::break_vector, &dos_break_entry);
    dos::set_vector(dos::critical_error_vector, &dos_critical_entry);
    video.handlers_installed = true;
}

void set_mode_back()
{
    if (video.switched) {
        bios_set_video_mode(video.mode_at_start);
        video.switched = false;
    }
}

} // namespace

// Called by dos_break_entry when DOS raises INT 23h.
extern "C" void dos_on_break()
{
    set_mode_back();
}

// Called by dos_critical_entry when DOS raises INT 24h: the answer for DOS.
// Only BIOS services may be used here, DOS is in the middle of a call. In
// text mode DOS's own handler asks the user as always.
extern "C" uint8_t dos_on_critical_error()
{
    if (!video.switched) {
        return answer_by_previous_handler;
    }
    set_mode_back();
    return (dos_critical_error_flags & fail_allowed_bit) != 0 ? answer_fail : answer_by_previous_handler;
}

uint16_t read_serial_port_base()
{
    return dos::peek_word(bios_data_segment, first_serial_port);
}

bool is_dbcs_console()
{
    // DOS points DS:SI at its table; the first word is read before DS is
    // put back.
    uint16_t ax = 0x6300;
    uint32_t si = reinterpret_cast<uintptr_t>(&no_lead_byte_ranges);
    asm volatile("pushw %%ds\n\t"
                 "int $0x21\n\t"
                 "movw (%%si), %%si\n\t"
                 "popw %%ds"
                 : "+a"(ax), "+S"(si)
                 :
                 : "memory");
    return (si & 0xFFFF) != 0;
}

bool key_available()
{
    uint16_t ax = 0x0B00;
    asm volatile("int $0x21" : "+a"(ax) : : "memory");
    return (ax & 0xFF) != 0;
}

uint8_t read_key()
{
    uint16_t ax = 0x0700;
    asm volatile("int $0x21" : "+a"(ax) : : "memory");
    return static_cast<uint8_t>(ax & 0xFF);
}

uint8_t get_video_mode()
{
    return bios_video_mode();
}

void set_video_mode(uint16_t mode)
{
    if (!video.switched) {
        video.mode_at_start = bios_video_mode();
    }
    install_handlers();
    bios_set_video_mode(static_cast<uint8_t>(mode & 0xFF));
    video.switched = (mode & 0x7F) != video.mode_at_start;
}

void set_text_colour(uint16_t plane_mask)
{
    uint16_t value = static_cast<uint16_t>(plane_mask << 8 | map_mask_index);
    asm volatile("outw %w0, %w1" : : "a"(value), "d"(sequencer_index_port));
}
