/*
 * Hands out addresses of the object's own fields, so later changes reach whoever reads through
 * them.
 */
#include "bsp/livevalues.h"

UniformSources LiveValues::uniformSources() {
    return UniformSources{&time, &frame, &camera, &manipX, &manipY, &divisions, &refraction, &turbulence};
}

LevelDrawSettings LiveValues::drawSettings() { return LevelDrawSettings{&wireframe, &divisions, &manipX, &manipY, &curvedSurfaces}; }
