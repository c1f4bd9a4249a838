// What the level maker's lens (lens.h) draws over the level, in the world's
// coordinates with the camera's matrices set, hidden by what is nearer: the
// compiler's portal outlines and leak path (bsp/compilerfiles.h) and the
// marker of a locked visible set. Flat colours (renderer/flatcolour.h):
// every state changed is taken back.
#pragma once

#include <GL/glew.h>

#include <vector>

#include "bsp/compilerfiles.h"
#include "math/math3d.h"

// Lines through the vertices, as GL_LINES or GL_LINE_STRIP give them, this
// many pixels wide, writing no depth.
void drawOutlines(const std::vector<OutlineVertex>& vertices, GLenum primitive, float width);

constexpr float kLockMarkerHalfSize = 8.0f;
constexpr Rgb8 kLockMarkerColour = {255, 0, 255};

// A box where the visible set was locked; nothing while the camera is so
// near that it would stand inside it or fill the view with it.
void drawLockMarker(const Vec3& lockedAt, const Vec3& camera);
