// What a loaded level draws with, whichever part of it draws: the batched
// renderer (batchedrenderer.h) and the faces of the game's shaders
// (gamefaces.h) both take it, filled in one place (BspLevel::drawResources).
#pragma once

#include <vector>

#include "bsp/leveldata.h"

class Material;
struct Texture;

// The level's, not owned.
struct LevelDrawResources {
    const BspLevelData* data = nullptr;
    const std::vector<Material*>* materials = nullptr;  // per BSP texture
    const std::vector<Texture*>* lightmaps = nullptr;
    const Texture* whiteLightmap = nullptr;  // for faces without a lightmap of their own
    Texture* lightmapSlot = nullptr;         // re-pointed at each face's lightmap
};
