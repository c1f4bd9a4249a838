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

bool rectsMayOverlap(const ScreenRect& a, const ScreenRect& b) {
    if (a.anywhere || b.anywhere) return true;
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

ScreenRect boxScreenRect(const Matrix4& clip, const Box3& box, const int32_t viewport[4], int32_t margin) {
    ScreenRect rect;
    if (box.everywhere) return rect;
    rect.anywhere = false;
    if (box.empty()) return rect;
    // Window coordinates are kept within this, far beyond any viewport, so
    // that a corner just in front of the eye cannot overflow the integers.
    constexpr double kLimit = 1e7;
    // Below this w a corner counts as at the eye: its projection is not
    // usable.
    constexpr double kMinW = 1e-6;
    double lo[2] = {kLimit, kLimit}, hi[2] = {-kLimit, -kLimit};
    // Clip coordinates are affine in the point: the low corner's, plus each
    // axis's step to the high side where the corner takes it.
    double base[4], step[3][4];
    for (int r = 0; r < 4; ++r) {
        base[r] = clip.at(0, r) * double(box.lo[0]) + clip.at(1, r) * double(box.lo[1]) +
                  clip.at(2, r) * double(box.lo[2]) + clip.at(3, r);
        for (int k = 0; k < 3; ++k) step[k][r] = clip.at(k, r) * (double(box.hi[k]) - double(box.lo[k]));
    }
    for (int corner = 0; corner < 8; ++corner) {
        double c[4];
        for (int r = 0; r < 4; ++r)
            c[r] = base[r] + ((corner & 1) ? step[0][r] : 0.0) + ((corner & 2) ? step[1][r] : 0.0) +
                   ((corner & 4) ? step[2][r] : 0.0);
        if (!(c[3] > kMinW) || !std::isfinite(c[0]) || !std::isfinite(c[1])) {
            rect.anywhere = true;
            return rect;
        }
        const double inverse = 1.0 / c[3];
        for (int axis = 0; axis < 2; ++axis) {
            double w = viewport[axis] + (c[axis] * inverse + 1.0) * 0.5 * viewport[axis + 2];
            w = w < -kLimit ? -kLimit : (w > kLimit ? kLimit : w);
            lo[axis] = w < lo[axis] ? w : lo[axis];
            hi[axis] = w > hi[axis] ? w : hi[axis];
        }
    }
    rect.x0 = static_cast<int32_t>(std::floor(lo[0])) - margin;
    rect.y0 = static_cast<int32_t>(std::floor(lo[1])) - margin;
    rect.x1 = static_cast<int32_t>(std::ceil(hi[0])) + margin + 1;
    rect.y1 = static_cast<int32_t>(std::ceil(hi[1])) + margin + 1;
    return rect;
}

Matrix4 perspectiveMatrix(double fovyDegrees, double aspect, double zNear, double zFar) {
    const double half = fovyDegrees / 2 * M_PI / 180;
    const double cotangent = std::cos(half) / std::sin(half);
    const double depth = zFar - zNear;
    return Matrix4(Vec4(static_cast<float>(cotangent / aspect), 0, 0, 0), Vec4(0, static_cast<float>(cotangent), 0, 0),
                   Vec4(0, 0, static_cast<float>(-(zFar + zNear) / depth), -1),
                   Vec4(0, 0, static_cast<float>(-2 * zNear * zFar / depth), 0));
}
