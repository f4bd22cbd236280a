// VIDMODE.EXE: ends with the current video mode as its status.
#include "platform/process.h"
#include "platform/viewer_platform.h"

int main()
{
    platform_exit(get_video_mode());
}
