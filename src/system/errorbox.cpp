#include "system/errorbox.h"

#include <SDL2/SDL.h>

#include <cstdio>

namespace {

void defaultErrorBox(const char* text) {
    // Without a video subsystem there is no display to put a box on; asking
    // SDL anyway would try to open one, so say it on standard error.
    if (SDL_WasInit(SDL_INIT_VIDEO) &&
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, "Error", text, nullptr) == 0) {
        return;
    }
    std::fprintf(stderr, "Error: %s\n", text);
    std::fflush(stderr);
}

ErrorBoxHandler g_handler = nullptr;

}  // namespace

void showErrorBox(const char* text) {
    if (g_handler) {
        g_handler(text);
    } else {
        defaultErrorBox(text);
    }
}

ErrorBoxHandler setErrorBoxHandler(ErrorBoxHandler handler) {
    ErrorBoxHandler previous = g_handler;
    g_handler = handler;
    return previous;
}
