/*
 * Grows a box by widening its bounds per axis, and measures how far a point lies from it.
 */
#include "math/box3.h"

#include <cmath>
#include <limits>

Box3::Box3() {
    const float inf = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 3; ++k) {
        lo[k] = inf;
        hi[k] = -inf;
    }
}

void Box3::add(const float p[3]) {
    for (int k = 0; k < 3; ++k) {
        // NaN fails both comparisons below, so this flag is its only trace.
        if (!std::isfinite(p[k])) everywhere = true;
        if (p[k] < lo[k]) lo[k] = p[k];
        if (p[k] > hi[k]) hi[k] = p[k];
    }
}

void Box3::add(const Box3& other) {
    everywhere = everywhere || other.everywhere;
    // An empty box has infinite corners; adding them would set everywhere.
    if (other.empty()) return;
    add(other.lo);
    add(other.hi);
}

float squaredDistance(const Box3& box, const float p[3]) {
    if (box.empty() || box.everywhere) return 0.0f;
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        // For bounds 1 to 3, p = 0 gives 1, p = 5 gives 2.
        const float d = p[k] < box.lo[k] ? box.lo[k] - p[k] : p[k] > box.hi[k] ? p[k] - box.hi[k] : 0.0f;
        sum += d * d;
    }
    return sum;
}
