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
bool ensureContext();

// Drains GL's error queue without printing; returns how many were pending.
int drainGLErrors();

// Reads one pixel of the back buffer, origin at the lower left, as RGBA bytes.
std::array<uint8_t, 4> readPixel(int x, int y);

// Presents the back buffer (for tests that look at what a person would see).
void swap();

}  // namespace gltest

// Skips the current test when no GL context can be created.
#define REQUIRE_GL()                                             \
    do {                                                          \
        if (!gltest::ensureContext()) GTEST_SKIP() << "no GL context"; \
    } while (0)
