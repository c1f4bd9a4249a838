// Window rectangles: where on screen what a box holds can touch pixels, and
// whether two such places can share one.
#pragma once

#include <cstdint>

#include "math/box3.h"
#include "math/math3d.h"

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
