#include "math/frustum.h"

#include <cmath>
#include <limits>

namespace {

// Rounding in GL's own transform and in the plane test stays far below this
// share of the magnitudes summed; beyond it, a box is truly outside.
constexpr double kRelativeMargin = 1e-5;

}  // namespace

Box3::Box3() {
    const float inf = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 3; ++k) {
        lo[k] = inf;
        hi[k] = -inf;
    }
}

void Box3::add(const float p[3]) {
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(p[k])) everywhere = true;
        if (p[k] < lo[k]) lo[k] = p[k];
        if (p[k] > hi[k]) hi[k] = p[k];
    }
}

void Box3::add(const Box3& other) {
    everywhere = everywhere || other.everywhere;
    if (other.empty()) return;
    add(other.lo);
    add(other.hi);
}

Frustum frustumFromClipMatrix(const Matrix4& m) {
    // Row r of the matrix, as doubles: clip coordinate r of a point.
    double row[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) row[r][c] = m.at(c, r);
    Frustum f;
    for (int axis = 0; axis < 3; ++axis) {
        for (int c = 0; c < 4; ++c) {
            f.planes[2 * axis][c] = row[3][c] + row[axis][c];      // -w <= x
            f.planes[2 * axis + 1][c] = row[3][c] - row[axis][c];  // x <= w
        }
    }
    return f;
}

bool boxOutsideFrustum(const Frustum& f, const Box3& box) {
    if (box.everywhere) return false;
    if (box.empty()) return true;
    for (const auto& p : f.planes) {
        // The corner furthest along the plane's normal: if even that one is
        // beyond, the whole box is.
        double value = p[3], magnitude = std::fabs(p[3]);
        for (int k = 0; k < 3; ++k) {
            const double x = p[k] >= 0 ? box.hi[k] : box.lo[k];
            value += p[k] * x;
            magnitude += std::fabs(p[k] * x);
        }
        if (value < -kRelativeMargin * magnitude) return true;
    }
    return false;
}

Matrix4 perspectiveMatrix(double fovyDegrees, double aspect, double zNear, double zFar) {
    const double half = fovyDegrees / 2 * M_PI / 180;
    const double cotangent = std::cos(half) / std::sin(half);
    const double depth = zFar - zNear;
    return Matrix4(Vec4(static_cast<float>(cotangent / aspect), 0, 0, 0), Vec4(0, static_cast<float>(cotangent), 0, 0),
                   Vec4(0, 0, static_cast<float>(-(zFar + zNear) / depth), -1),
                   Vec4(0, 0, static_cast<float>(-2 * zNear * zFar / depth), 0));
}
