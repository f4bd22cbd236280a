// unseal on a Linux host: the program itself, ended with its status. A
// self-extractor whose file was cut short is said to be so before anything
// of its payload area is touched.
#include "common/console.h"
#include "extractor/unseal.h"
#include "platform/linux/extractor/member_file_report.h"
#include "platform/linux/extractor/program_file.h"
#include "platform/process.h"

int main()
{
    if (program_file_is_cut_short()) {
        console_write("Error: This self-extractor's file is cut short; download it again.\n");
        platform_exit(1);
    }
    use_own_payload_area();
    int status = unseal_main();
    member_files_report();
    platform_exit(status);
}
