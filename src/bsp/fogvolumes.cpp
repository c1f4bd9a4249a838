/*
 * Gathers a fog's brush planes and shader colour into one record. fogVolume does the geometry,
 * following the effect to its brush, sides and planes; fogVolumes calls it for each fog and adds
 * the colour, and only there does a volume become valid. The result is indexed by fog number, the
 * same number faceFog returns for a face, so volumes that fail keep their slot.
 */
#include "bsp/fogvolumes.h"

#include <cstring>

bool fogVolume(const BspLevelData& level, int32_t fog, FogVolume& out) {
    out.valid = false;
    out.shader.clear();
    out.planeCount = 0;
    std::memset(out.planes, 0, sizeof out.planes);
    if (fog < 0 || fog >= level.fogs.num || static_cast<size_t>(fog) >= level.fogs.records.size()) return false;
    const BspEffect& effect = level.fogs.records[fog];
    // The name may fill its array with no terminator, so the length is bounded by the array's
    // size.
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
        // The slot advances only for sides that have a plane, so kept planes stay contiguous:
        // sides with planes 5, -1, 9 fill slots 0 and 1.
        float* to = out.planes[out.planeCount++];
        to[0] = p.normal[0];
        to[1] = p.normal[1];
        to[2] = p.normal[2];
        to[3] = p.dist;
    }
    return out.planeCount > 0;
}

std::vector<FogVolume> fogVolumes(const BspLevelData& level,
                                  const std::function<const GameShader*(const std::string&)>& shaderNamed) {
    std::vector<FogVolume> volumes(level.fogs.records.size());
    for (size_t f = 0; f < volumes.size(); ++f) {
        FogVolume& volume = volumes[f];
        if (!fogVolume(level, static_cast<int32_t>(f), volume)) continue;
        const GameShader* shader = shaderNamed ? shaderNamed(volume.shader) : nullptr;
        // The planes stay filled in, but without a fog shader the volume is not valid and has no
        // colour taken from one.
        if (!shader || !shader->fog) continue;
        volume.valid = true;
        for (int k = 0; k < 3; ++k) volume.colour[k] = shader->fogColour[k];
        volume.colour[3] = shader->fogDistance;
    }
    return volumes;
}

int32_t faceFog(const BspLevelData& level, const BspFace& face) {
    const bool named = face.effect >= 0 && face.effect < level.fogs.num &&
                       static_cast<size_t>(face.effect) < level.fogs.records.size();
    return named ? face.effect : -1;
}
