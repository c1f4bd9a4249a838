// The box around what each face draws, computed once at load so that the
// renderer can leave out faces wholly outside the view frustum.
//
// Polygons and meshes: the vertices their meshverts name. Patches: their
// tessellated vertices (a damaged, untessellated patch draws nothing: empty
// box). Faces of any other type have no known extent and are never reported
// outside (`everywhere`). Meshvert ranges and entries outside the level are
// skipped, so a face the validation left undrawn only gets a smaller box.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "bsp/leveldata.h"
#include "bsp/passbatches.h"
#include "bsp/patches.h"
#include "math/box3.h"
#include "math/screenshape.h"

std::vector<Box3> faceBounds(const BspLevelData& level, const TessellatedPatches& patches);

// Per face, the distinct positions of the vertices its meshverts name, for
// its screen shape (screenshape.h): face f's are points[offsets[f]] up to
// points[offsets[f + 1]]. Polygons and meshes only, and only those with at
// most kMaxShapePoints; every other face gets none.
// And per face, the triangles it draws, for the depths of its fragments:
// cornerRanges[f] of `corners`, absolute indices into `positions` (the
// level's vertices, then the patches' tessellated ones), three a triangle,
// exactly as the renderer draws them (buildFaceIndices).
struct FacePoints {
    std::vector<std::array<float, 3>> points;
    std::vector<uint32_t> offsets;  // faces + 1 entries
    std::vector<std::array<float, 3>> positions;
    std::vector<uint32_t> corners;
    std::vector<IndexRange> cornerRanges;  // per face, or none
};
FacePoints facePoints(const BspLevelData& level, const TessellatedPatches& patches);
