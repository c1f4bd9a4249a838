// The level's light grid (lump 15): the light the compiler measured at the
// points of a regular grid over the world, for lighting what moves or was
// added after the level was compiled (items, brush entities). No GL: the
// grid is read and sampled here, and whoever draws a model turns a sample
// into vertex colours with gridLight.
//
// The grid covers the world model's box in cells of 64 x 64 x 128 units, or
// the worldspawn "gridsize". Per axis its origin is size x ceil(mins / size),
// its last point size x floor(maxs / size); cells run X fastest, then Y,
// then Z. Each cell is 8 bytes: ambient RGB, directed RGB, then the
// direction toward the light as two angles, phi = byte 6 and theta = byte 7,
// each x 360 / 256 degrees: (cos theta sin phi, sin theta sin phi, cos phi).
//
// Order: readLightGrid once when the level loads, then sampleLightGrid per
// model and gridLight per vertex.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "math/box3.h"
#include "math/math3d.h"

// No level comes near it (a 16k-unit world in default cells is 1 million);
// it keeps a damaged box or gridsize from asking for gigabytes.
constexpr int64_t kMaxLightGridCells = int64_t(1) << 24;

struct LightGrid {
    bool valid = false;
    Vec3 origin;    // the grid point of cell 0 0 0
    Vec3 cellSize;  // the gridsize
    int32_t counts[3] = {0, 0, 0};
    std::vector<uint8_t> cells;  // 8 bytes per cell, as read, then brightened
};

// The grid of a level whose world model (model 0) spans `worldBox`, from the lump's bytes; `gridSize` the worldspawn "gridsize" when given (null: 64 64 128). A grid that cannot be used (size of the lump not 8 x the count, a gridsize of 0 or negative or not finite, an absurd count) is invalid after one line on log.
// The colours are brightened as the level's lightmaps are (brightenPixel),
// so that a model stands in the light of the walls around it. A usable grid
// prints nothing.
LightGrid readLightGrid(const std::vector<uint8_t>& lump, const Box3& worldBox, const Vec3* gridSize,
                        std::ostream& log);

// The light at a point: the 8 cells around it blended by distance, cells that are all zero left out; ambient and directed as colours 0..1 (after the same brightening the level applies to its lightmaps), direction a unit vector toward the light. False when the grid is invalid or every cell around is zero.
// Points outside the grid take its edge cells. "All zero" is the six colour
// bytes: a cell inside a wall has no light, whatever its angles say. The
// colours of the cells left in are averaged by their weights, so a point
// beside a wall is not darkened by the wall's cells.
bool sampleLightGrid(const LightGrid& grid, const Vec3& point, Vec3& ambient, Vec3& directed, Vec3& direction);

// ambient + directed * max(0, n . direction), per vertex; `normal` a unit
// vector. Not clamped: the caller clamps where it turns this into a colour.
Vec3 gridLight(const Vec3& ambient, const Vec3& directed, const Vec3& direction, const Vec3& normal);
