#include "bsp/fogvolumes.h"

#include <cstring>

bool fogVolume(const BspLevelData& level, int32_t fog, FogVolume& out) {
    out.shader.clear();
    out.planeCount = 0;
    std::memset(out.planes, 0, sizeof out.planes);
    if (fog < 0 || fog >= level.fogs.num || static_cast<size_t>(fog) >= level.fogs.records.size()) return false;
    const BspEffect& effect = level.fogs.records[fog];
    out.shader.assign(effect.name, strnlen(effect.name, sizeof effect.name));
    // Validation leaves every index below in range or -1; the checks here
    // also cover records filled by hand.
    if (effect.brush < 0 || static_cast<size_t>(effect.brush) >= level.brushes.records.size()) return false;
    const BspBrush& brush = level.brushes.records[effect.brush];
    const size_t sides = level.brushSides.records.size();
    if (brush.firstSide < 0 || brush.numSides < 0 ||
        static_cast<int64_t>(brush.firstSide) + brush.numSides > static_cast<int64_t>(sides)) {
        return false;
    }
    for (int32_t s = 0; s < brush.numSides && out.planeCount < kMaxFogPlanes; ++s) {
        const int32_t plane = level.brushSides.records[static_cast<size_t>(brush.firstSide + s)].plane;
        if (plane < 0 || static_cast<size_t>(plane) >= level.planes.records.size()) continue;
        const BspPlane& p = level.planes.records[static_cast<size_t>(plane)];
        float* to = out.planes[out.planeCount++];
        to[0] = p.normal[0];
        to[1] = p.normal[1];
        to[2] = p.normal[2];
        to[3] = p.dist;
    }
    return out.planeCount > 0;
}

int32_t faceFog(const BspLevelData& level, const BspFace& face) {
    const bool named = face.effect >= 0 && face.effect < level.fogs.num &&
                       static_cast<size_t>(face.effect) < level.fogs.records.size();
    return named ? face.effect : -1;
}
