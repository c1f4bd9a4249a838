// The window and its OpenGL context, on SDL2.
//
// Window holds the geometry, the requested pixel settings and the queues the
// window posts to. SdlGLContext opens the one "TRV:OpenGL" window, creates a
// double-buffered GL context on it, loads the extension entry points with
// GLEW, turns vertical sync off, and turns native events into WindowMessages.
// It does not destroy the window at shut-down: that goes with the process.
//
// Order on the rendering thread: listeners.addListener -> setUp -> initGL
// (false: no window or no usable context; stop there) -> per frame
// swapBuffers, pumpOneEvent, mouseDelta -> releaseGL -> terminate.
//
// Log lines keep their "Win32GL: " prefix: users' scripts read them.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <mutex>
#include <shared_mutex>

#include "system/listenerlist.h"
#include "system/message.h"
#include "system/thread.h"

class Window {
public:
    ListenerList listeners;  // queues are not owned
    uint32_t width = 800;    // client area, updated by size changes (0 x 0 while minimised)
    uint32_t height = 600;
    uint32_t colorBits = 16;  // requested
    uint32_t alphaBits = 8;   // logged only, not requested
    uint32_t stencilBits = 16;  // logged only, not requested
    uint32_t zBits = 16;      // requested
    int32_t x = 200;          // screen position of the client area, updated by moves
    int32_t y = 200;
    bool windowed = true;     // logged only
};

// Cursor offset from the centre of the client area, in pixels.
struct MouseOffset {
    float dx;
    float dy;
};

class SdlGLContext : public Thread, public Window {
public:
    SdlGLContext();

    // Opens the window; on failure shows "RegisterClassEx Failed!" and/or
    // "CreateWindowEx Failed!" and leaves hwnd null.
    void setUp() override;
    // Creates the context, makes it current, loads GLEW, sets swap interval 0.
    // False when there is no window, no context or no entry points: nothing
    // may draw then.
    bool initGL();
    // Unmakes and deletes the context; safe in any state and when repeated.
    void releaseGL();

    // Pumps events until terminated; only for a worker thread, which this
    // program never starts (SDL wants events pumped where the window was made).
    void runLoop() override;

    // Takes at most one pending event and translates it; false when none was
    // pending or there is no window.
    bool pumpOneEvent();
    // The window procedure: posts what the event means to `listeners`.
    void handleEvent(const SDL_Event& event);
    void swapBuffers();
    // Offset of the cursor from the centre of the client area; moves the
    // cursor back to that centre.
    MouseOffset mouseDelta();

    SDL_Window* hwnd = nullptr;      // null until created
    SDL_GLContext hglrc = nullptr;   // null until created and after release

private:
    void post(WindowMessageType type, int32_t key = 0, uint32_t buttons = 0);
    void resized(uint32_t newWidth, uint32_t newHeight);

    // The window is our drawable from initGL to releaseGL; SDL has no device
    // context of its own to hold.
    bool drawable_ = false;
    // Held from initGL on: it marks the thread the GL context is current on.
    std::mutex contextLock_;
    std::unique_lock<std::mutex> contextHold_{contextLock_, std::defer_lock};
    // Its write side guards width, height, x and y.
    std::shared_mutex geometryLock_;
};
