// The box around what each face draws, computed once at load so that the
// renderer can leave out faces wholly outside the view frustum.
//
// Polygons and meshes: the vertices their meshverts name. Patches: their
// tessellated vertices (a damaged, untessellated patch draws nothing: empty
// box). Faces of any other type have no known extent and are never reported
// outside (`everywhere`). Meshvert ranges and entries outside the level are
// skipped, so a face the validation left undrawn only gets a smaller box.
#pragma once

#include <cstdint>
#include <vector>

#include "bsp/leveldata.h"
#include "bsp/patches.h"
#include "math/box3.h"

std::vector<Box3> faceBounds(const BspLevelData& level, const TessellatedPatches& patches);
// The box of one face (f within the faces), as faceBounds gives it: for a
// face whose vertices moved.
Box3 faceBound(const BspLevelData& level, const TessellatedPatches& patches, size_t f);
