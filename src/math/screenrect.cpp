#include "math/screenrect.h"

#include <cmath>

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
