// Light falling on a point of a surface: an ambient term plus point lights
// with a soft falloff, each counted only where the straight line to it stays
// inside the rooms' empty space, so walls and rims cast shadows.
#pragma once

#include <vector>

#include "levelgen/leveldesc.h"

struct LightingScene {
    std::vector<PointLight> lights;
    std::vector<IntBox> space;  // the rooms
    float ambient[3] = {0.0f, 0.0f, 0.0f};
};

// Falloff of a light at distance d: 1 at the source, 1/2 at the radius, then
// smoothly down to 0 at four radii so that far rooms need no shadow tests.
float lightFalloff(float distance, float radius);

// Intended brightness (1 is full) at a point with the given unit normal.
void lightPoint(const LightingScene& scene, const float point[3], const float normal[3],
                float rgb[3]);
