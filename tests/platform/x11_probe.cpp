// A second opinion on the X server's screen-saver state for the X11 tests, asked on its own
// connection (Xlib is kept out of files that include Qt).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdint>
#include <vector>

namespace platform_test {

// -1: no display; otherwise the extension's state (ScreenSaverOff, On, Disabled) and the
// core timeout in seconds.
int screenSaverState(int* timeoutSeconds) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return -1;
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(display, &timeout, &interval, &blanking, &exposures);
    if (timeoutSeconds) *timeoutSeconds = timeout;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    int state = -1;
    if (info && XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) state = info->state;
    XFree(info);
    XCloseDisplay(display);
    return state;
}

int screenSaverOnState() { return ScreenSaverOn; }

// Sets the core timeout (seconds) on the server; returns the previous one, or -1.
int setScreenSaverTimeout(int seconds) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return -1;
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(display, &timeout, &interval, &blanking, &exposures);
    XSetScreenSaver(display, seconds, interval, blanking, exposures);
    XSync(display, False);
    XCloseDisplay(display);
    return timeout;
}

// What the server holds in a window's area (0, 0, width, height), as 0x00RRGGBB row by row;
// empty when the window cannot be read.
std::vector<std::uint32_t> windowPixels(unsigned long window, int width, int height) {
    std::vector<std::uint32_t> pixels;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return pixels;
    XImage* image = XGetImage(display, static_cast<::Window>(window), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image) {
        pixels.reserve(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixels;
}

}  // namespace platform_test
