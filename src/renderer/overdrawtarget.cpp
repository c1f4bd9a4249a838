#include "renderer/overdrawtarget.h"

#include <iostream>

#include "renderer/flatcolour.h"
#include "renderer/glsl.h"
#include "renderer/viewmode.h"

namespace {

// Identity matrices for drawing in normalised device coordinates, or a
// pixel grid when width and height are given; taken back by popMatrices.
void pushMatrices(int32_t width = 0, int32_t height = 0) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    if (width > 0 && height > 0) glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void popMatrices() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void setColour(const Rgb8& c) { glColor3ub(c.r, c.g, c.b); }

}  // namespace

bool OverdrawTarget::make(int32_t width, int32_t height) {
    if (framebuffer_ && width == width_ && height == height_) return true;
    release();
    if (unavailable_ || width <= 0 || height <= 0) return false;
    if (!glGenFramebuffers || !glGenRenderbuffers || !glBlitFramebuffer) {
        unavailable_ = true;
        std::cout << "Overdraw view unavailable: no framebuffer objects" << std::endl;
        return false;
    }
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &colour_);
    glGenRenderbuffers(1, &depthStencil_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencil_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    checkGLError(__FILE__, __LINE__);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        release();
        unavailable_ = true;
        std::cout << "Overdraw view unavailable: framebuffer incomplete (0x" << std::hex << status << std::dec
                  << ")" << std::endl;
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

bool OverdrawTarget::begin(int32_t width, int32_t height) {
    if (!make(width, height)) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // Never drawn stays black, whatever the frame's clear colour.
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glClearColor(0, 0, 0, 1);
    glClearStencil(0);
    glStencilMask(0xFF);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    // Every fragment that passes the depth test adds one; 255 stays 255.
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    return true;
}

void OverdrawTarget::showCounts() {
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    {
        const FlatColour flat(FlatDepth::Ignored);
        pushMatrices();
        // Pixels never drawn are black already; each count gets its colour
        // where the stencil holds it, the last step where it holds more.
        for (uint32_t k = 1; k <= kOverdrawSteps; ++k) {
            glStencilFunc(k < kOverdrawSteps ? GL_EQUAL : GL_LEQUAL, static_cast<GLint>(k), 0xFF);
            setColour(overdrawColour(k));
            glRectf(-1, -1, 1, 1);
        }
        popMatrices();
    }
    glDisable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
}

void OverdrawTarget::present() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const FlatColour flat(FlatDepth::Ignored);
    pushMatrices(width_, height_);
    for (const KeyRect& rect : overdrawKey(width_, height_)) {
        setColour(rect.colour);
        glRecti(rect.x0, rect.y0, rect.x1, rect.y1);
    }
    popMatrices();
}

void OverdrawTarget::release() {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (colour_) glDeleteRenderbuffers(1, &colour_);
    if (depthStencil_) glDeleteRenderbuffers(1, &depthStencil_);
    framebuffer_ = colour_ = depthStencil_ = 0;
    width_ = height_ = 0;
}
