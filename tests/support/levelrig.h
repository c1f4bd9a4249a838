// A level with its own texture and material managers and live values, set up
// as the viewer sets its own: both managers initialised, materials reading
// the standard uniforms from `live`, the level drawing with live's settings.
// Torn down level first, then the material manager, then the texture
// manager. Needs a current GL context for its whole life.
#pragma once

#include <memory>

#include "bsp/bsplevel.h"
#include "bsp/livevalues.h"
#include "renderer/materialmanager.h"
#include "renderer/texturemanager.h"

class LevelRig {
public:
    LevelRig();
    ~LevelRig();
    LevelRig(const LevelRig&) = delete;
    LevelRig& operator=(const LevelRig&) = delete;

    LiveValues live;
    TextureManager textures;
    MaterialManager materials;
    std::unique_ptr<BspLevel> level;  // may be replaced; reset before the managers go
};
