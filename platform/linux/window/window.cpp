/*
 * Shows the emulated display memory in an SDL2 window and turns that window's key events into PC
 * key codes. One global record holds the SDL objects between window_open() and window_close(). A
 * redraw has two steps: the planes are converted into a streaming texture, then the texture is
 * scaled onto the window, so an expose or a resize needs only the second. window_gather() drains
 * SDL's event queue, and each event there may push keys, repaint or note that the user closed the
 * window.
 */
#include "platform/linux/window/window.h"

#include <SDL_syswm.h>
#include <cstdio>
#include <cstdlib>

#include "platform/emulated/key_queue.h"

namespace host_viewer {

namespace {

constexpr int screen_width = VgaMemory::width;
constexpr int screen_height = VgaMemory::height;

struct WindowState {
    // Stays true after window_close(), so a later window_open() skips starting SDL's video again.
    bool video_started = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // Borrowed from the caller of window_open(): it must outlive the open window, since
    // window_show() reads through it.
    const VgaMemory* vga = nullptr;
    // Stays -1 unless SDL runs on X11.
    int event_fd = -1;
    bool closed_by_user = false;
    char failure[200] = "";
};
WindowState screen;

// PC scan codes of the extended keys that a window can give.
struct ExtendedKey {
    SDL_Keycode key;
    uint8_t scan_code;
};
constexpr ExtendedKey extended_keys[] = {
    {SDLK_UP, 0x48},       {SDLK_DOWN, 0x50}, {SDLK_LEFT, 0x4B}, {SDLK_RIGHT, 0x4D},  {SDLK_PAGEUP, 0x49},
    {SDLK_PAGEDOWN, 0x51}, {SDLK_HOME, 0x47}, {SDLK_END, 0x4F},  {SDLK_INSERT, 0x52}, {SDLK_DELETE, 0x53},
    {SDLK_F1, 0x3B},       {SDLK_F2, 0x3C},   {SDLK_F3, 0x3D},   {SDLK_F4, 0x3E},     {SDLK_F5, 0x3F},
    {SDLK_F6, 0x40},       {SDLK_F7, 0x41},   {SDLK_F8, 0x42},   {SDLK_F9, 0x43},     {SDLK_F10, 0x44},
    {SDLK_F11, 0x85},      {SDLK_F12, 0x86},
};
// The keypad's second meaning while Num Lock is off.
constexpr ExtendedKey keypad_keys[] = {
    {SDLK_KP_8, 0x48}, {SDLK_KP_2, 0x50}, {SDLK_KP_4, 0x4B}, {SDLK_KP_6, 0x4D}, {SDLK_KP_9, 0x49},
    {SDLK_KP_3, 0x51}, {SDLK_KP_7, 0x47}, {SDLK_KP_1, 0x4F}, {SDLK_KP_0, 0x52}, {SDLK_KP_PERIOD, 0x53},
};

void clear_to_black()
{
    SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
    SDL_RenderClear(screen.renderer);
}

// False when the texture cannot be locked; window_show() then leaves the window as it was.
bool convert_planes()
{
    void* pixels = nullptr;
    int pitch_bytes = 0;
    if (SDL_LockTexture(screen.texture, nullptr, &pixels, &pitch_bytes) != 0) {
        return false;
    }
    // SDL gives the pitch in bytes and planes_to_pixels() wants pixels, 4 bytes each: 2560 becomes
    // 640.
    planes_to_pixels(*screen.vga, static_cast<uint32_t*>(pixels), pitch_bytes / 4);
    SDL_UnlockTexture(screen.texture);
    return true;
}

void repaint()
{
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(screen.renderer, &width, &height);
    // An output of 1500 x 1000 gives scale 2, so the picture is 1280 x 960 with its corner at
    // (110, 20). An output smaller than the screen still gets scale 1, and the negative corner
    // crops both sides alike.
    const int scale = whole_scale_within(width, height);
    const SDL_Rect target{(width - screen_width * scale) / 2, (height - screen_height * scale) / 2,
                          screen_width * scale, screen_height * scale};
    // The whole output is cleared each time, as the copy below does not cover the bars and SDL
    // does not keep the old contents after a present.
    clear_to_black();
    SDL_RenderCopy(screen.renderer, screen.texture, nullptr, &target);
    SDL_RenderPresent(screen.renderer);
}

// Only notes the wish and drops the keys queued so far; the SDL objects stay until window_close().
void note_closed()
{
    screen.closed_by_user = true;
    key_queue_clear();
}

void handle_event(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        note_closed();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            note_closed();
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            repaint();
        }
        break;
    case SDL_KEYDOWN:
        // The result can be ignored: a printable key gives no code here and arrives as
        // SDL_TEXTINPUT instead.
        push_codes_of_key(event.key.keysym.sym, event.key.keysym.mod);
        break;
    case SDL_TEXTINPUT:
        // Printable keys, as the keyboard layout and Shift make them; only
        // ASCII has a key code here.
        for (const char* c = event.text.text; *c != '\0'; ++c) {
            // The text is UTF-8, where every byte of a character beyond ASCII is 0x80 or more, so
            // the range test drops such a character whole.
            const auto byte = static_cast<uint8_t>(*c);
            if (byte >= 0x20 && byte <= 0x7E) {
                key_queue_push(byte);
            }
        }
        break;
    default:
        break;
    }
}

} // namespace

void planes_to_pixels(const VgaMemory& vga, uint32_t* pixels, int pitch)
{
    for (int y = 0; y < screen_height; ++y) {
        // Each row starts from the pitch, not from where the last one ended, because a locked
        // texture's rows may be longer than the screen is wide.
        uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int byte_x = 0; byte_x < VgaMemory::bytes_per_line; ++byte_x) {
            const std::size_t offset = static_cast<std::size_t>(y * VgaMemory::bytes_per_line + byte_x);
            const unsigned p0 = vga.plane_byte(0, offset);
            const unsigned p1 = vga.plane_byte(1, offset);
            const unsigned p2 = vga.plane_byte(2, offset);
            const unsigned p3 = vga.plane_byte(3, offset);
            // Bit 7 is the leftmost pixel, and plane n supplies bit n of the colour. With 0x80 in
            // planes 0 and 2 and 0 in the others, the first pixel gets colour 5 and the next seven
            // colour 0.
            for (int bit = 7; bit >= 0; --bit) {
                const unsigned colour = ((p0 >> bit) & 1u) | (((p1 >> bit) & 1u) << 1) |
                                        (((p2 >> bit) & 1u) << 2) | (((p3 >> bit) & 1u) << 3);
                *row++ = 0xFF000000u | vga_palette[colour];
            }
        }
    }
}

int whole_scale_within(int width, int height)
{
    const int by_width = width / screen_width;
    const int by_height = height / screen_height;
    // The tighter side decides: 1920 x 1080 gives 3 and 2, so 2. An area of 800 x 400 gives 1 and
    // 0, which is raised to 1.
    const int scale = by_width < by_height ? by_width : by_height;
    return scale < 1 ? 1 : scale;
}

bool push_codes_of_key(SDL_Keycode key, uint16_t modifiers)
{
    const bool control = (modifiers & KMOD_CTRL) != 0;
    if (control && key >= SDLK_a && key <= SDLK_z) {
        // Ctrl-A to Ctrl-Z become 1 to 26. Ctrl-C is 99 - 97 + 1 = 3 and is pushed with the same
        // flag as Ctrl-Break below.
        const auto code = static_cast<uint8_t>(key - SDLK_a + 1);
        key_queue_push(code, code == 3);
        return true;
    }
    if (control && key == SDLK_PAUSE) {
        key_queue_push(3, true); // Ctrl-Break
        return true;
    }
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        key_queue_push(13);
        return true;
    case SDLK_ESCAPE:
        key_queue_push(27);
        return true;
    case SDLK_BACKSPACE:
        key_queue_push(8);
        return true;
    case SDLK_TAB:
        if ((modifiers & KMOD_SHIFT) != 0) {
            key_queue_push_extended(0x0F);
        } else {
            key_queue_push(9);
        }
        return true;
    default:
        break;
    }
    for (const ExtendedKey& entry : extended_keys) {
        if (entry.key == key) {
            key_queue_push_extended(entry.scan_code);
            return true;
        }
    }
    // With Num Lock on, the keypad's digits and point come as text input, so a code from here
    // would double them.
    if ((modifiers & KMOD_NUM) == 0) {
        for (const ExtendedKey& entry : keypad_keys) {
            if (entry.key == key) {
                key_queue_push_extended(entry.scan_code);
                return true;
            }
        }
    }
    return false;
}

// An open window is kept as it is, with its old title and memory. Otherwise the window, renderer
// and texture are made in turn, and a failure on the way undoes what was made.
bool window_open(const char* title, const VgaMemory* vga)
{
    if (screen.window != nullptr) {
        return true;
    }
    // Ctrl-C and the like must end the program the usual way, not become a
    // quit event that nobody reads while a page is drawn.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL reads this hint when a texture is created, so it has to come before that; "nearest"
    // keeps the enlarged pixels sharp.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Only a real display counts: SDL would fall back to an invisible
    // offscreen window. SDL_VIDEODRIVER in the environment still decides.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, std::getenv("WAYLAND_DISPLAY") != nullptr ? "x11,wayland" : "x11");
    if (!screen.video_started && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    screen.video_started = true;
    // These starting values stand if the query fails, which gives a window at scale 1.
    SDL_Rect usable{0, 0, screen_width, screen_height};
    SDL_GetDisplayUsableBounds(0, &usable);
    const int scale = whole_scale_within(usable.w, usable.h);
    // Hidden until the renderer is there: making an OpenGL renderer replaces
    // the window by a new one, and a shown window would flash up and vanish.
    screen.window =
        SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screen_width * scale,
                         screen_height * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (screen.window != nullptr) {
        screen.renderer = SDL_CreateRenderer(screen.window, -1, 0);
    }
    if (screen.renderer != nullptr) {
        screen.texture = SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STREAMING, screen_width, screen_height);
    }
    // One test covers all three steps: without a window there is no renderer, and without a
    // renderer no texture.
    if (screen.texture == nullptr) {
        window_close();
        return false;
    }
    SDL_SetWindowMinimumSize(screen.window, screen_width, screen_height);
    SDL_ShowWindow(screen.window);
    SDL_SysWMinfo system{};
    // SDL_GetWindowWMInfo() fails unless the version is filled in first.
    SDL_VERSION(&system.version);
    if (SDL_GetWindowWMInfo(screen.window, &system) == SDL_TRUE && system.subsystem == SDL_SYSWM_X11) {
        screen.event_fd = ConnectionNumber(system.info.x11.display);
    }
    SDL_StartTextInput();
    screen.vga = vga;
    screen.closed_by_user = false;
    // Nothing has been converted into the texture yet, so the window starts black until the first
    // window_show().
    clear_to_black();
    SDL_RenderPresent(screen.renderer);
    return true;
}

// The SDL message is built in the global record, so the next call overwrites it.
const char* window_failure()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("SDL_VIDEODRIVER") == nullptr) {
        return "DISPLAY is not set";
    }
    std::snprintf(screen.failure, sizeof screen.failure, "SDL says \"%s\" (DISPLAY=%s)", SDL_GetError(),
                  display != nullptr ? display : "");
    return screen.failure;
}

// Also clears up after a half-finished window_open(), hence the test for each object. The texture
// goes first because destroying the renderer would free it too and leave its pointer dangling.
// closed_by_user is kept, so window_closed_by_user() still answers afterwards.
void window_close()
{
    if (screen.texture != nullptr) {
        SDL_DestroyTexture(screen.texture);
        screen.texture = nullptr;
    }
    if (screen.renderer != nullptr) {
        SDL_DestroyRenderer(screen.renderer);
        screen.renderer = nullptr;
    }
    if (screen.window != nullptr) {
        SDL_DestroyWindow(screen.window);
        screen.window = nullptr;
    }
    screen.vga = nullptr;
    screen.event_fd = -1;
    // SDL's video stays up, with its connection to the display, for the
    // rest of the run: shutting it down unloads the X libraries, whose
    // allocations the leak checker could then no longer tell from ours.
}

bool window_is_open()
{
    return screen.window != nullptr;
}

bool window_closed_by_user()
{
    return screen.closed_by_user;
}

void window_show()
{
    if (screen.window == nullptr || !convert_planes()) {
        return;
    }
    repaint();
}

void window_gather()
{
    if (screen.window == nullptr) {
        return;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        handle_event(event);
    }
}

void window_wait(int timeout_ms)
{
    // Returns at once, without sleeping, when there is no window.
    if (screen.window == nullptr) {
        return;
    }
    // With nullptr for the event, SDL leaves it in the queue for window_gather() to take.
    SDL_WaitEventTimeout(nullptr, timeout_ms);
}

int window_event_fd()
{
    return screen.window == nullptr ? -1 : screen.event_fd;
}

} // namespace host_viewer
