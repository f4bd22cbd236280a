// mojiview on a Linux host: the viewer itself, its exit status through the
// process layer (which writes out standard output first).
#include <fcntl.h>

#include <cerrno>

#include "platform/linux/viewer/host_viewer.h"
#include "platform/linux/terminal/terminal_display.h"
#include "platform/process.h"
#include "viewer/viewer.h"

namespace {

// A closed standard stream would be handed to the next file opened: the text
// file would then become standard input and its bytes would be read as keys.
// Each closed one is given /dev/null instead, so that it stays what it was.
void keep_standard_streams_open()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY); // takes the lowest free number, fd
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    keep_standard_streams_open();
    if (!host_viewer::display_choice_is_valid()) {
        return 1;
    }
    host_viewer::remember_file_name(argc == 2 ? argv[1] : nullptr);
    platform_exit(viewer_main(argc, argv));
}
