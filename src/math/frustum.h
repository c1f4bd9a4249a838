// The view frustum: which axis-aligned boxes lie wholly outside what a camera
// sees, so that what they hold can be left unsent to GL.
//
// The test is conservative: a box is reported outside only when all of it
// lies beyond one of the six planes by more than rounding could blur, so a
// box reported outside can never have produced a pixel. A box outside the
// frustum but beyond no single plane (near a corner of the frustum) is kept.
//
// Order: frustumFromClipMatrix (projection x modelview, as GL multiplies
// them) once per frame -> boxOutsideFrustum per box.
#pragma once

#include "math/box3.h"
#include "math/math3d.h"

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
