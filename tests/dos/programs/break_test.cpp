// BRKTEST.EXE: what mojiview's DOS layer does when DOS raises INT 23h while
// mode 0x12 is set. DOSBox never raises INT 23h for Ctrl-C, and its own
// handler does not end a program, so this program puts a handler of its own
// in first, which ends the program with status 3, the way DOS's does. Then
// it switches to mode 0x12 through the layer, which puts its handler in
// front, and raises INT 23h. The layer's handler must set the mode back and
// go on to the one before it. VIDMODE.EXE then tells the mode in force.
// "BRKTEST SWITCH" only switches and ends with status 0, leaving mode 0x12.
#include "platform/process.h"
#include "platform/viewer_platform.h"

extern "C" void end_with_status_3();
asm(".text\n"
    "end_with_status_3:\n"
    "    movw $0x4C03, %ax\n"
    "    int $0x21\n");

int main(int argc, char**)
{
    uint16_t ax = 0x2523;
    asm volatile("int $0x21" : "+a"(ax) : "d"(&end_with_status_3) : "memory");
    set_video_mode(0x12);
    if (get_video_mode() != 0x12) {
        platform_exit(2);
    }
    if (argc > 1) {
        platform_exit(0);
    }
    asm volatile("int $0x23" : : : "memory");
    platform_exit(1);
}
