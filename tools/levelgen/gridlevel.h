// Levels for scaling measurements: a K x K grid of equal rooms joined by
// short corridors, every room and corridor a cluster of its own. A camera in
// a room sees that room, its corridors and the rooms right behind them, so
// what is visible stays the same however large the grid grows, while the
// level's size grows with K * K. Walls, floors and ceilings are cut into
// faces of a chosen size; rooms take their surfaces from several texture
// sets, each set its own materials (the scripts of the bundled level); some
// rooms have a "project" panel, some a transparent water sheet. Every room
// has two curved surfaces: a half-round column against a wall and a canopy
// sagging from the ceiling in a corner.
#pragma once

#include "levelgen/leveldesc.h"

struct GridLevelParams {
    int roomsPerSide = 3;
    int roomSize = 1024;    // square rooms, this many units across
    int roomHeight = 256;
    int faceSize = 128;     // walls, floors and ceilings are cut into faces this long
    int textureSets = 8;    // materials per kind of surface
    // Materials alternate face by face (every other face of a side takes the
    // next set's) and neighbouring faces take different lightmap pages, as
    // on built levels, where consecutive faces seldom share both.
    bool mixed = false;
    // > 1: the faces of each side cycle through this many sets' materials,
    // one after another along the walk, and four runs of faces take their
    // lightmaps in turn, so a frame meets materials interleaved as on real
    // levels, where neighbouring faces seldom share one.
    int interleave = 0;
};

LevelDesc gridLevel(const GridLevelParams& params);

// The distance from one room's low corner to the next room's along x or y:
// room i, j spans i * pitch .. i * pitch + roomSize in x (j likewise in y).
int gridPitch(const GridLevelParams& params);
