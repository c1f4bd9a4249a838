// The visible rectangles of a described level: room sides without the parts
// where rooms touch or panels lie, the panels themselves, and the sheets.
#pragma once

#include <vector>

#include "levelgen/leveldesc.h"

struct Surface {
    IntRect rect;
    int facing = 1;  // +1 / -1: the side of the plane it is seen from
    int texture = 0;
    bool fitted = false;  // texture coordinates run 0..1 across the rect
};

// Room walls face into their room and are cut to maxFaceSize; panels stay
// whole so their 0..1 coordinates span the panel; sheets are cut like walls.
// Order: rooms and their sides in order, then panels, then sheets.
std::vector<Surface> levelSurfaces(const LevelDesc& desc);
