// What a loaded level draws with, whichever part of it draws: the batched
// renderer (batchedrenderer.h) and the faces of the game's shaders
// (gamefaces.h) both take it, filled in one place (BspLevel::drawResources).
#pragma once

#include <vector>

#include "bsp/leveldata.h"

class Material;
struct LevelSurface;
struct Texture;

// The level's, not owned.
struct LevelDrawResources {
    const BspLevelData* data = nullptr;
    // Per BSP texture, what it draws with: the material of its XML script,
    // or the game's shaders (a level surface); null in the other.
    const std::vector<Material*>* materials = nullptr;
    const std::vector<LevelSurface*>* surfaces = nullptr;
    const std::vector<Texture*>* lightmaps = nullptr;
    const Texture* whiteLightmap = nullptr;  // for faces without a lightmap of their own
    Texture* lightmapSlot = nullptr;         // re-pointed at each face's lightmap

    // Whether a face's lightmap index names one of the lightmaps: vertex-lit
    // faces have -1, and damaged ones may name any number.
    bool hasLightmap(int32_t index) const {
        return lightmaps && index >= 0 && static_cast<size_t>(index) < lightmaps->size();
    }
    // What a face with that lightmap index is lit by: its lightmap, or white.
    const Texture* lightmapFor(int32_t index) const {
        return hasLightmap(index) ? (*lightmaps)[static_cast<size_t>(index)] : whiteLightmap;
    }
};
