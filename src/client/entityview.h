// The entity view (F4): a small solid box at every entity that has an
// origin, coloured by kind, drawn into the level's frame with depth testing
// so walls hide the boxes behind them. Fixed-function GL, no textures; every
// state it changes is put back, so the level draws the same with the view on.
#pragma once

#include <vector>

#include "bsp/levelentities.h"
#include "math/math3d.h"

// Half the edge of a box, in world units: smaller than a player, large
// enough to be seen across a room.
constexpr float kEntityBoxHalfSize = 8.0f;

// The colour of a kind, as RGB in 0..1: player starts green, items yellow,
// lights white, everything else blue.
void entityColour(EntityKind kind, float rgb[3]);

// Draws the boxes with the camera's matrices already set.
void drawEntityMarkers(const std::vector<EntityMarker>& markers);

// A solid box, its faces shaded a step darker one after the other so its
// edges read without lighting.
struct MarkerBox {
    Vec3 origin;
    float halfSize = kEntityBoxHalfSize;
    float rgb[3] = {1, 1, 1};
};
// Draws the boxes with the camera's matrices already set, hidden by the
// walls in front of them.
void drawMarkerBoxes(const std::vector<MarkerBox>& boxes);
