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

// The part of a scene that can light points inside the box lo..hi: the
// lights whose falloff reaches the box, and the rooms that a line from the
// box to one of those lights can pass through. For every point in the box,
// lightPoint gives exactly the same result with it as with the whole scene:
// the lights left out add nothing there, and rooms a line does not meet add
// nothing to its shadow test. Large levels light each face with its own.
LightingScene sceneNear(const LightingScene& scene, const float lo[3], const float hi[3]);
