// mojiview on a Linux host: the viewer itself, its exit status through the
// process layer (which writes out standard output first).
#include "platform/host/viewer/host_viewer.h"
#include "platform/process.h"
#include "viewer/viewer.h"

int main(int argc, char** argv)
{
    host_viewer::remember_file_name(argc == 2 ? argv[1] : nullptr);
    platform_exit(viewer_main(argc, argv));
}
