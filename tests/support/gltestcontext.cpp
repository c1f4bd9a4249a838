/*
 * Opens one SDL window and GL context, kept in file-level variables for the rest of the process.
 * Successful setup also registers a listener that brackets each test: it notes the reported-error
 * count at the start, then at the end compares it and drains GL's queue. The pixel and projection
 * helpers work on the current GL state, so ensureContext has to succeed first.
 */
#include "gltestcontext.h"

#include <GL/glu.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "renderer/glsl.h"

namespace gltest {
namespace {

SDL_Window* g_window = nullptr;
SDL_GLContext g_context = nullptr;
bool g_tried = false;
bool g_errorsAllowed = false;

// Fails a test during which GL raised an error it did not drain itself.
// GoogleTest calls end events of later listeners first, so the failure is
// part of the test's result when the printer reports it.
class GLErrorCheck : public testing::EmptyTestEventListener {
public:
    // The listener is added from inside a running test, whose OnTestStart it has missed, so the
    // baseline for that test is taken here.
    GLErrorCheck() : reportedAtStart_(glErrorCount()) {}

    void OnTestStart(const testing::TestInfo&) override {
        reportedAtStart_ = glErrorCount();
        g_errorsAllowed = false;
    }
    void OnTestEnd(const testing::TestInfo&) override {
        // Draining comes before the g_errorsAllowed check, so that errors left by a test that
        // allows them don't count against the next one.
        const int pending = drainGLErrors();
        const int64_t reported = glErrorCount() - reportedAtStart_;
        if (g_errorsAllowed) return;
        EXPECT_EQ(pending, 0) << "GL errors still queued at the end of the test";
        EXPECT_EQ(reported, 0) << "GL errors reported by checkGLError during the test";
    }

private:
    int64_t reportedAtStart_;
};

}  // namespace

bool ensureContext() {
    if (g_tried) return g_context != nullptr;
    g_tried = true;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "gltest: SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    g_window = SDL_CreateWindow("trv-gl-test", 200, 200, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!g_window) {
        std::fprintf(stderr, "gltest: SDL_CreateWindow failed: %s\n", SDL_GetError());
        return false;
    }
    g_context = SDL_GL_CreateContext(g_window);
    if (!g_context) {
        std::fprintf(stderr, "gltest: SDL_GL_CreateContext failed: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_MakeCurrent(g_window, g_context);
    // Makes GLEW load every entry point it can find, not only those of extensions the driver
    // advertises.
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) {
        std::fprintf(stderr, "gltest: glewInit failed\n");
        return false;
    }
    // Errors raised during setup are dropped here, before the listener exists, so the first test
    // isn't blamed for them.
    drainGLErrors();
    // GoogleTest's listener list takes ownership and deletes the object.
    testing::UnitTest::GetInstance()->listeners().Append(new GLErrorCheck);
    return true;
}

void allowGLErrors() { g_errorsAllowed = true; }

int drainGLErrors() {
    // The limit of 1000 ends the loop even if glGetError never reports GL_NO_ERROR.
    int n = 0;
    while (glGetError() != GL_NO_ERROR && n < 1000) ++n;
    return n;
}

std::array<uint8_t, 4> readPixel(int x, int y) {
    std::array<uint8_t, 4> px{};
    // The pack alignment and read buffer stay changed after the call.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

std::array<int, 2> windowPoint(float x, float y, float z) {
    GLdouble model[16], projection[16], sx = 0, sy = 0, sz = 0;
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    gluProject(x, y, z, model, projection, viewport, &sx, &sy, &sz);
    // The cast drops the fraction, so 400.7 gives pixel 400. The origin matches readPixel's, so
    // the result can be passed straight to it.
    return {static_cast<int>(sx), static_cast<int>(sy)};
}

void swap() {
    if (g_window) SDL_GL_SwapWindow(g_window);
}

}  // namespace gltest
