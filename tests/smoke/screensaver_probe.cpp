// Tells the state of the X display's screen saver: "on" while it is showing, "off" while it
// is not, "disabled" when the server has it switched off. With "timeout N" it first sets the
// server's idle timeout to N seconds.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    if (argc == 3 && std::strcmp(argv[1], "timeout") == 0) {
        int timeout = 0, interval = 0, blanking = 0, exposures = 0;
        XGetScreenSaver(display, &timeout, &interval, &blanking, &exposures);
        XSetScreenSaver(display, std::atoi(argv[2]), interval, blanking, exposures);
        XSync(display, False);
    }
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info == nullptr || !XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) {
        std::fprintf(stderr, "no screen-saver extension\n");
        return 2;
    }
    const char* state = info->state == ScreenSaverOn        ? "on"
                        : info->state == ScreenSaverDisabled ? "disabled"
                                                             : "off";
    std::printf("%s\n", state);
    XFree(info);
    XCloseDisplay(display);
    return 0;
}
