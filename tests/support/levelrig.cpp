/*
 * Initialises both managers before building the level on them; the destructor resets the level
 * explicitly, because members are destroyed only after its body has shut the managers down.
 */
#include "levelrig.h"

LevelRig::LevelRig() : materials(&textures, live.uniformSources()) {
    textures.init();
    materials.init();
    level = std::make_unique<BspLevel>(&textures, &materials, live.drawSettings());
}

LevelRig::~LevelRig() {
    level.reset();
    materials.destroy();
    textures.shutdown();
}
