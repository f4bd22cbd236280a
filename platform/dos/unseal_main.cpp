// unseal on DOS: the program itself, ended with its status.
#include "extractor/unseal.h"
#include "platform/process.h"

int main()
{
    platform_exit(unseal_main());
}
