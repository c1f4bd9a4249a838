// The overdraw view's framebuffer (renderer/viewmode.h): a frame drawn into
// a framebuffer object of its own whose stencil buffer counts the fragments
// each pixel takes (the window's pixel format asks for no stencil and keeps
// it that way); one pass then writes the window's picture from the counts,
// in the overdraw scale's colours, and the scale's key goes in its lower-left
// corner. What is counted is what the level's own materials draw, in their
// own order: fragments that pass the depth test, as an occlusion query
// counts them (samplecounter.h), so the picture and the figure agree.
//
// What is drawn over the level (markers, outlines) is drawn into the
// framebuffer too, hidden by the level's depth; it marks its pixels with a
// stencil value of 255, which the pass shows in their own colour. A pixel
// the level itself drew 255 times or more shows its last colour too.
//
// Reading the counts takes stencil texturing (GL 4.3 or
// ARB_stencil_texturing; Mesa's llvmpipe has it). Without it, or where the
// framebuffer cannot be made, begin says no (one line, once) and the frame
// is drawn as the normal one.
//
// Order, per frame: begin (binds it at the viewport's size, cleared, and
// counts from there, colour writes off) -> the level's draws ->
// markOverlays (counting stops, colour writes on) -> draws over the level
// -> present (the window's framebuffer bound again and its picture written,
// the key over it) ... release while the context is current. The stencil
// test is on between begin and present, which puts every state it changed
// back.
#pragma once

#include <GL/glew.h>

#include <cstdint>

#include "renderer/gameprograms.h"

class OverdrawTarget {
public:
    OverdrawTarget() = default;
    ~OverdrawTarget() { release(); }
    OverdrawTarget(const OverdrawTarget&) = delete;
    OverdrawTarget& operator=(const OverdrawTarget&) = delete;

    bool begin(int32_t width, int32_t height);
    void markOverlays();
    void present();
    // Deletes the framebuffer, its textures and the program; safe to repeat.
    void release();

private:
    bool make(int32_t width, int32_t height);
    void dropFramebuffer();
    void refuse(const char* why);

    GLuint framebuffer_ = 0;
    // Its attachments, as textures the pass reads: owned here, not by the
    // texture manager, which knows nothing of framebuffers.
    GLuint colour_ = 0;
    GLuint depthStencil_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    GameProgramCache programs_{nullptr};  // the pass's program, owned
    bool unavailable_ = false;  // tried and failed: not tried again
};
