// Shows a small window of its own until it is killed, so that a test can
// move the keyboard focus away from the viewer to another client's window.
// Prints the window's id in decimal once the window is mapped.
// Usage: xwindow
#include <X11/Xlib.h>

#include <cstdio>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xwindow: cannot open display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 120, 80, 0,
                                              BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "trv-e2e-other");
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XEvent event;
    do XNextEvent(display, &event);
    while (event.type != MapNotify);
    std::printf("%lu\n", static_cast<unsigned long>(window));
    std::fflush(stdout);
    for (;;) XNextEvent(display, &event);
}
