// unseal on Windows: a console program, ended with its status. A
// self-extractor whose file was cut short is said to be so before its image
// is read.
#include "common/console.h"
#include "extractor/unseal.h"
#include "platform/process.h"
#include "platform/windows/program_file.h"

// The program's entry, in place of the C library's start-up: unseal uses
// none of it.
extern "C" void unseal_entry()
{
    if (take_own_image() == OwnImage::cut_short) {
        console_write("Error: This self-extractor's file is cut short; download it again.\n");
        platform_exit(1);
    }
    platform_exit(unseal_main());
}
