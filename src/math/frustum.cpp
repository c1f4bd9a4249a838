#include "math/frustum.h"

#include <cmath>

namespace {

// Rounding in GL's own transform and in the plane test stays far below this
// share of the magnitudes summed; beyond it, a box is truly outside.
constexpr double kRelativeMargin = 1e-5;

}  // namespace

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
