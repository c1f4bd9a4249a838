/*
 * Sums, for one surface point, the ambient term and each light's colour times cosine times
 * falloff, dropping lights whose line to the point leaves the rooms. sceneNear trims a scene once
 * for a box of points, so that lightPoint then loops over fewer lights and rooms. The two stay in
 * step only while sceneNear's reach matches the four-radii cut-off in lightFalloff: change both
 * together.
 */
#include "levelgen/lighting.h"

#include <algorithm>
#include <cmath>

// The squared edge factor takes the slope to 0 along with the value, so no rim shows at the
// cut-off. Radius 256 at distance 512 gives 0.2 * 0.75 * 0.75 = 0.1125. A radius of 0 returns at
// the range test, before any division.
float lightFalloff(float distance, float radius) {
    const float range = 4.0f * radius;
    if (distance >= range) return 0.0f;
    const float r2 = radius * radius, d2 = distance * distance;
    const float edge = 1.0f - d2 / (range * range);
    return r2 / (r2 + d2) * edge * edge;
}

void lightPoint(const LightingScene& scene, const float point[3], const float normal[3],
                float rgb[3]) {
    for (int c = 0; c < 3; ++c) rgb[c] = scene.ambient[c];
    for (const PointLight& light : scene.lights) {
        float toLight[3];
        for (int i = 0; i < 3; ++i) toLight[i] = light.origin[i] - point[i];
        const float distance =
            std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
        // A light exactly on the point has no direction, and the next step divides by the
        // distance.
        if (distance <= 0.0f) continue;
        const float facing =
            (toLight[0] * normal[0] + toLight[1] * normal[1] + toLight[2] * normal[2]) / distance;
        const float falloff = lightFalloff(distance, light.radius);
        if (facing <= 0.0f || falloff <= 0.0f) continue;
        if (!segmentInside(point, light.origin, scene.space)) continue;
        for (int c = 0; c < 3; ++c) rgb[c] += light.color[c] * facing * falloff;
    }
}

LightingScene sceneNear(const LightingScene& scene, const float lo[3], const float hi[3]) {
    LightingScene near;
    for (int c = 0; c < 3; ++c) near.ambient[c] = scene.ambient[c];
    double hullLo[3], hullHi[3];
    for (int i = 0; i < 3; ++i) {
        hullLo[i] = lo[i];
        hullHi[i] = hi[i];
    }
    for (const PointLight& light : scene.lights) {
        double squared = 0.0;
        for (int i = 0; i < 3; ++i) {
            const double o = light.origin[i];
            const double gap = o < lo[i] ? lo[i] - o : o > hi[i] ? o - hi[i] : 0.0;
            squared += gap * gap;
        }
        // A unit of margin keeps rounding in lightPoint's float distance
        // from bringing a light left out back into its range.
        const double range = 4.0 * static_cast<double>(light.radius) + 1.0;
        if (squared >= range * range) continue;
        near.lights.push_back(light);
        for (int i = 0; i < 3; ++i) {
            hullLo[i] = std::min(hullLo[i], static_cast<double>(light.origin[i]));
            hullHi[i] = std::max(hullHi[i], static_cast<double>(light.origin[i]));
        }
    }
    // Rooms serve only the shadow tests of lights, so without lights none are needed.
    if (near.lights.empty()) return near;
    for (const IntBox& box : scene.space) {
        bool overlaps = true;
        for (int i = 0; i < 3 && overlaps; ++i)
            overlaps = box.lo[i] - 1.0 <= hullHi[i] && box.hi[i] + 1.0 >= hullLo[i];
        if (overlaps) near.space.push_back(box);
    }
    return near;
}
