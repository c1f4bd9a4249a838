#include "levelgen/lighting.h"

#include <cmath>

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
        if (distance <= 0.0f) continue;
        const float facing =
            (toLight[0] * normal[0] + toLight[1] * normal[1] + toLight[2] * normal[2]) / distance;
        const float falloff = lightFalloff(distance, light.radius);
        if (facing <= 0.0f || falloff <= 0.0f) continue;
        if (!segmentInside(point, light.origin, scene.space)) continue;
        for (int c = 0; c < 3; ++c) rgb[c] += light.color[c] * facing * falloff;
    }
}
