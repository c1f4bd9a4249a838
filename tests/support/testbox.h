// An axis-aligned box from its two corners, for tests of what boxes decide.
#pragma once

#include "math/box3.h"

inline Box3 box(float x0, float y0, float z0, float x1, float y1, float z1) {
    Box3 b;
    const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
    b.add(lo);
    b.add(hi);
    return b;
}
