// mojiview on DOS: the viewer itself, ended with its status.
#include "platform/process.h"
#include "viewer/viewer.h"

int main(int argc, char** argv)
{
    platform_exit(viewer_main(argc, argv));
}
