// The overdraw view's framebuffer (renderer/viewmode.h): a frame drawn into
// a framebuffer object of its own whose stencil buffer counts the fragments
// each pixel takes (the window's pixel format asks for no stencil and keeps
// it that way), the counts then turned into the overdraw scale's colours and
// the picture copied to the window with the scale's key in its lower-left
// corner. What is counted is what the level's own materials draw, in their
// own order: fragments that pass the depth test, as an occlusion query
// counts them (samplecounter.h), so the picture and the figure agree.
//
// Order, per frame: begin (binds it at the viewport's size, clears it, and
// counts from there) -> the level's draws -> showCounts (counting stops,
// counts become colours; the depth stays for what is drawn after) -> draws
// over the level (markers, outlines) -> present (copy to the window's back
// buffer, which is bound again, and the key) ... release while the
// context is current. Its state changes are taken back by showCounts and
// present; between begin and showCounts the stencil test is on.
#pragma once

#include <GL/glew.h>

#include <cstdint>

class OverdrawTarget {
public:
    OverdrawTarget() = default;
    ~OverdrawTarget() { release(); }
    OverdrawTarget(const OverdrawTarget&) = delete;
    OverdrawTarget& operator=(const OverdrawTarget&) = delete;

    // False, with nothing bound, where the driver cannot make the
    // framebuffer (one line says so, once): the frame is then drawn as
    // usual.
    bool begin(int32_t width, int32_t height);
    void showCounts();
    void present();
    // Deletes the framebuffer; safe to repeat.
    void release();

private:
    bool make(int32_t width, int32_t height);

    GLuint framebuffer_ = 0;
    GLuint colour_ = 0;        // renderbuffers
    GLuint depthStencil_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool unavailable_ = false;  // tried and failed: not tried again
};
