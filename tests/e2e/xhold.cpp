// Holds one connection to the X server until it is killed.
//
// Xvfb resets when its last client leaves, and a client that connects during
// the reset is refused. A test that starts X clients one after another (the
// viewer, xdotool, xwininfo) keeps this one connected meanwhile. Prints
// "connected" once it holds the connection. Usage: xhold
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

int main() {
    Display* display = nullptr;
    // Bounded retries: the server may be in the middle of a reset right now.
    for (int attempt = 0; attempt < 100 && !display; ++attempt) {
        display = XOpenDisplay(nullptr);
        if (!display) usleep(100 * 1000);
    }
    if (!display) {
        std::fprintf(stderr, "xhold: cannot open display\n");
        return 1;
    }
    std::printf("connected\n");
    std::fflush(stdout);
    for (;;) pause();
}
