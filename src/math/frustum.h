// Boxes and the view frustum: which axis-aligned boxes lie wholly outside
// what a camera sees, so that what they hold can be left unsent to GL.
//
// The test is conservative: a box is reported outside only when all of it
// lies beyond one of the six planes by more than rounding could blur, so a
// box reported outside can never have produced a pixel. A box outside the
// frustum but beyond no single plane (near a corner of the frustum) is kept.
//
// Order: frustumFromClipMatrix (projection x modelview, as GL multiplies
// them) once per frame -> boxOutsideFrustum per box.
#pragma once

#include <cstdint>

#include "math/math3d.h"

// An axis-aligned box; a new one is empty and grows with every point added.
struct Box3 {
    float lo[3];
    float hi[3];
    bool everywhere = false;  // a non-finite point was added: never outside

    Box3();
    bool empty() const { return !everywhere && lo[0] > hi[0]; }
    void add(const float p[3]);
    void add(const Box3& other);
};

// Planes as (a, b, c, d): a point is on the inner side when
// a x + b y + c z + d >= 0. Order: left, right, bottom, top, near, far.
struct Frustum {
    double planes[6][4];
};

// The planes of the clip volume -w <= x, y, z <= w in the space the matrix
// maps from (world space for projection x modelview).
Frustum frustumFromClipMatrix(const Matrix4& clip);

// True when the box lies wholly beyond one plane; an empty box is outside,
// an `everywhere` box never.
bool boxOutsideFrustum(const Frustum& frustum, const Box3& box);

// Window pixels x0 <= x < x1, y0 <= y < y1 (GL's window coordinates, y up).
// `anywhere`: where the pixels lie is not known, so any may be touched.
struct ScreenRect {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    bool anywhere = true;

    bool empty() const { return !anywhere && (x0 >= x1 || y0 >= y1); }
};

// False only when the two rectangles provably share no pixel.
bool rectsMayOverlap(const ScreenRect& a, const ScreenRect& b);

// The pixels that anything inside the box, drawn through the clip matrix
// into the viewport (x, y, width, height), can touch, widened by `margin`
// pixels all round. A box with a corner on or behind the eye plane (w not
// above a small positive value), or with a point not finite, gives
// `anywhere`; an empty box gives an empty rectangle.
//
// Why it holds: each corner with w > 0 projects to a window point, and a
// projection maps the box (a convex set lying wholly in front of the eye) to
// a convex set, so every point of it, and every triangle vertex or clipped
// vertex inside it, lands within the corners' bounding rectangle. Rasterising
// lights only pixels whose centres a triangle covers, and a one-pixel line
// strays at most a pixel further, which the margin covers together with
// rounding.
ScreenRect boxScreenRect(const Matrix4& clip, const Box3& box, const int32_t viewport[4], int32_t margin);

// The matrix gluPerspective multiplies on (fovy in degrees).
Matrix4 perspectiveMatrix(double fovyDegrees, double aspect, double zNear, double zFar);
