#include "glcontext/sdlglcontext.h"

#include <GL/glew.h>

#include <iostream>
#include <memory>

#include "glcontext/virtualkey.h"
#include "system/errorbox.h"

namespace {

// Event types nobody reads. One event is taken per frame, so a stream of
// motion events (which Windows coalesces) would delay key and close events.
constexpr Uint32 kIgnoredEvents[] = {SDL_MOUSEMOTION, SDL_MOUSEWHEEL, SDL_TEXTINPUT,
                                     SDL_TEXTEDITING, SDL_KEYMAPCHANGED};

void printLine(const char* text) { std::cout << text << std::endl; }

void printSdlError(const char* what) {
    std::cerr << "SDL: " << what << ": " << SDL_GetError() << std::endl;
}

// SDL falls back to drivers without any screen when no display can be
// opened; they count only when the user asked for one by name.
bool showsWindows(const char* driver) {
    if (!driver) return false;
    const bool headless = SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0;
    return !headless || SDL_getenv("SDL_VIDEODRIVER") != nullptr;
}

uint32_t nonNegative(Sint32 value) { return value > 0 ? static_cast<uint32_t>(value) : 0u; }

}  // namespace

SdlGLContext::SdlGLContext() : Thread("Win32GL Window Handler") {}

void SdlGLContext::setUp() {
    // One close request must give one Close: without this hint SDL would add
    // a quit event when the last window is asked to close.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    bool videoReady = SDL_Init(SDL_INIT_VIDEO) == 0;
    if (!videoReady) {
        printSdlError("SDL_Init");
    } else if (!showsWindows(SDL_GetCurrentVideoDriver())) {
        // Nobody could see the window or send it a key, and the loop would
        // run until killed: treat it like a display that cannot be opened.
        std::cerr << "SDL: no display to show a window on (video driver "
                  << SDL_GetCurrentVideoDriver() << ")" << std::endl;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoReady = false;
    }
    if (!videoReady) {
        // Without a video subsystem there is no window either.
        showErrorBox("RegisterClassEx Failed!");
        showErrorBox("CreateWindowEx Failed!");
        return;
    }
    for (Uint32 type : kIgnoredEvents) SDL_EventState(type, SDL_IGNORE);
    SDL_DisableScreenSaver();

    // Windows counts colour bits without alpha: 16 means 5/6/5. Alpha and
    // stencil are not requested, whatever the log says.
    const bool deepColour = colorBits > 16;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, deepColour ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, deepColour ? 8 : 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, deepColour ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, static_cast<int>(zBits & 0xFF));
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    // SDL places and sizes the client area, so no frame adjustment is needed.
    hwnd = SDL_CreateWindow("TRV:OpenGL", x, y, static_cast<int>(width), static_cast<int>(height),
                            SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!hwnd) {
        printSdlError("SDL_CreateWindow");
        showErrorBox("CreateWindowEx Failed!");
    }
}

bool SdlGLContext::initGL() {
    std::cout << "Win32GL: Init:\n"
              << "width: " << width << " height: " << height << "\n"
              << " windowed: " << (windowed ? 1 : 0) << " colorbits: " << colorBits
              << " alphabits: " << alphaBits << " stencilbits: " << stencilBits << " zbits: " << zBits
              << std::endl;
    if (!hwnd) {
        printLine("Win32GL: could not get Device Context");
        terminate();
        return false;
    }
    drawable_ = true;
    printLine("Win32GL: got Device Context");
    // SDL chooses the GL visual (the pixel format) when it creates an OpenGL
    // window; a window without the flag has none.
    printLine((SDL_GetWindowFlags(hwnd) & SDL_WINDOW_OPENGL) ? "Win32GL: got PFD format"
                                                             : "Win32GL: could not get PFD format");
    hglrc = SDL_GL_CreateContext(hwnd);
    if (!hglrc) {
        printLine("Win32GL: could not create render context");
        printSdlError("SDL_GL_CreateContext");
        return false;
    }
    printLine("Win32GL: got Render Context");

    if (!contextHold_.owns_lock()) contextHold_.lock();
    SDL_GL_MakeCurrent(hwnd, hglrc);
    if (const GLubyte* version = glGetString(GL_VERSION)) {
        std::cout << "OpenGL Version: " << reinterpret_cast<const char*>(version) << std::endl;
    }
    const GLenum glewResult = glewInit();
    if (glewResult != GLEW_OK) {
        // Without entry points the first shader or texture call would jump
        // through a null pointer.
        std::cout << "glew Initialization Error: "
                  << reinterpret_cast<const char*>(glewGetErrorString(glewResult)) << std::endl;
        return false;
    }
    if (SDL_GL_SetSwapInterval(0) != 0) std::cerr << "vsync setting unsupported!" << std::endl;
    return true;
}

void SdlGLContext::releaseGL() {
    if (!drawable_) return;
    if (SDL_GL_MakeCurrent(hwnd, nullptr) != 0) {
        std::cerr << "Win32GL: could not make no context current: " << SDL_GetError() << std::endl;
    }
    if (hglrc) {
        SDL_GL_DeleteContext(hglrc);
        hglrc = nullptr;
        printLine("Win32GL: Rendering Context Released.");
    }
    drawable_ = false;
    printLine("Win32GL: Device Context Released.");
}

void SdlGLContext::runLoop() {
    while (continueRunLoop()) pumpOneEvent();
}

bool SdlGLContext::pumpOneEvent() {
    if (!hwnd) return false;
    SDL_Event event;
    if (!SDL_PollEvent(&event)) return false;
    handleEvent(event);
    return true;
}

void SdlGLContext::handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        // Raised by SIGINT and SIGTERM: shut down in order, as on a close.
        post(WindowMessageType::Close);
        return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const int32_t key = postedVirtualKey(event.key);
        if (key == 0) return;
        post(event.type == SDL_KEYDOWN ? WindowMessageType::KeyDown : WindowMessageType::KeyUp, key);
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        uint32_t bit = 0;
        switch (event.button.button) {
        case SDL_BUTTON_LEFT: bit = WindowMessage::LeftButton; break;
        case SDL_BUTTON_RIGHT: bit = WindowMessage::RightButton; break;
        case SDL_BUTTON_MIDDLE: bit = WindowMessage::MiddleButton; break;
        default: return;  // extra buttons have no message
        }
        post(WindowMessageType::MouseButton, 0, event.type == SDL_MOUSEBUTTONDOWN ? bit : 0u);
        return;
    }
    case SDL_WINDOWEVENT:
        break;
    default:
        return;
    }

    // Only our own window's events, and none before it exists.
    if (!hwnd || event.window.windowID != SDL_GetWindowID(hwnd)) return;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_MOVED: {
        std::unique_lock<std::shared_mutex> lock(geometryLock_);
        x = event.window.data1;
        y = event.window.data2;
        return;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        resized(nonNegative(event.window.data1), nonNegative(event.window.data2));
        return;
    case SDL_WINDOWEVENT_MINIMIZED:
        resized(0, 0);
        return;
    case SDL_WINDOWEVENT_RESTORED: {
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(hwnd, &w, &h);
        resized(nonNegative(w), nonNegative(h));
        return;
    }
    case SDL_WINDOWEVENT_CLOSE:
        // The window stays open: the application decides what a close means.
        post(WindowMessageType::Close);
        return;
    default:
        return;
    }
}

void SdlGLContext::swapBuffers() {
    if (hwnd) SDL_GL_SwapWindow(hwnd);
}

MouseOffset SdlGLContext::mouseDelta() {
    if (!hwnd) return {0.0f, 0.0f};
    const int32_t cx = static_cast<int32_t>(width / 2) + x;
    const int32_t cy = static_cast<int32_t>(height / 2) + y;
    int px = 0;
    int py = 0;
    SDL_GetGlobalMouseState(&px, &py);
    SDL_WarpMouseGlobal(cx, cy);
    return {static_cast<float>(px - cx), static_cast<float>(py - cy)};
}

void SdlGLContext::post(WindowMessageType type, int32_t key, uint32_t buttons) {
    listeners.postMessage(std::make_unique<WindowMessage>(type, this, key, buttons));
}

void SdlGLContext::resized(uint32_t newWidth, uint32_t newHeight) {
    // The message goes out under the lock, so its reader never sees the size
    // it announces half-written.
    std::unique_lock<std::shared_mutex> lock(geometryLock_);
    width = newWidth;
    height = newHeight;
    post(WindowMessageType::Resize);
}
