// unseal on DOS: the program itself, ended with its status.
#include "extractor/payload.h"
#include "extractor/unseal.h"
#include "platform/process.h"

int main()
{
    // The largest image, as an absolute symbol for dos.ld's check that it
    // leaves the program its room when 560 KiB are free. No code.
    asm(".globl dos_largest_image\n\t.set dos_largest_image, %c0" : : "i"(largest_image));
    platform_exit(unseal_main());
}
