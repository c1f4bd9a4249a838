// A real window and OpenGL context for tests that need GL (run under
// xvfb-run with Mesa). One context per test process, created on first use and
// kept current until the process ends.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>

namespace gltest {

// Creates the 800 x 600 window and context on the first call (GLEW loaded,
// errors drained); returns false when no display or context can be had.
// From then on every test of the process fails when GL raised an error
// during it that the test did not drain itself: one still pending at its
// end, or one the project's code reported (checkGLError), unless the test
// called allowGLErrors.
bool ensureContext();

// Drains GL's error queue without printing; returns how many were pending.
// Errors drained here are the test's own business.
int drainGLErrors();

// The current test raises GL errors on purpose and reports them through the
// project's code (a test of the error reporter itself).
void allowGLErrors();

// Reads one pixel of the back buffer, origin at the lower left, as RGBA bytes.
std::array<uint8_t, 4> readPixel(int x, int y);

// Where a world point lands in the window through the current projection,
// modelview and viewport: x and y in pixels, origin at the lower left.
std::array<int, 2> windowPoint(float x, float y, float z);

// Presents the back buffer (for tests that look at what a person would see).
void swap();

}  // namespace gltest

// Skips the current test when no GL context can be created.
#define REQUIRE_GL()                                             \
    do {                                                          \
        if (!gltest::ensureContext()) GTEST_SKIP() << "no GL context"; \
    } while (0)
