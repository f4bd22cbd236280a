// grab_window WINDOW-ID: writes what an X window shows to standard output as
// a binary PPM (P6). One XGetImage and nothing else, so that a grab of a
// window that is being mapped or resized fails at once instead of waiting.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

int fail_on_x_error(Display* /*display*/, XErrorEvent* event)
{
    std::fprintf(stderr, "grab_window: X error %d\n", event->error_code);
    std::_Exit(1);
}

// The 8-bit value of a colour channel given by its mask in a TrueColor pixel.
unsigned channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1UL) == 0) {
        ++shift;
    }
    const unsigned long bits = mask >> shift;
    return static_cast<unsigned>(((pixel & mask) >> shift) * 255UL / bits);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: grab_window WINDOW-ID\n");
        return 2;
    }
    alarm(10); // never hang a test
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "grab_window: no display\n");
        return 1;
    }
    XSetErrorHandler(fail_on_x_error);
    const Window window = std::strtoul(argv[1], nullptr, 0);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) {
        std::fprintf(stderr, "grab_window: window not viewable\n");
        return 1;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        std::fprintf(stderr, "grab_window: no image\n");
        return 1;
    }
    std::printf("P6\n%d %d\n255\n", image->width, image->height);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            std::putchar(static_cast<int>(channel(pixel, image->red_mask)));
            std::putchar(static_cast<int>(channel(pixel, image->green_mask)));
            std::putchar(static_cast<int>(channel(pixel, image->blue_mask)));
        }
    }
    XDestroyImage(image);
    XCloseDisplay(display);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
