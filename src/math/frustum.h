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

// The matrix gluPerspective multiplies on (fovy in degrees).
Matrix4 perspectiveMatrix(double fovyDegrees, double aspect, double zNear, double zFar);
