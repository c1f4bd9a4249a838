// The fog volumes of a level, the one description of a fog that loading
// makes and drawing uses: a fog (an Effects record) names a convex brush and
// the shader whose fogParms colour it. A volume is the planes of its brush's
// sides in the form the fogged programs take (gameshaders/shaderprogram.h):
// normal and distance, a point inside where dot(normal, point) <= distance
// for every plane; with the shader's colour and full distance.
//
// At most kMaxFogPlanes planes are kept, the brush's first ones (compilers
// write the six axis-aligned sides of a brush first); the planes beyond are
// dropped, which makes a brush of more sides than that a little larger than
// it is, never smaller. Sides left without a plane by validation are skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bsp/leveldata.h"
#include "gameshaders/gameshader.h"

struct FogVolume {
    // Drawn: it has planes and its shader is a fog. Faces in a volume that
    // is not are drawn without fog.
    bool valid = false;
    std::string shader;              // the fog shader's name
    float planes[kMaxFogPlanes][4];  // normal x, y, z and distance
    int32_t planeCount = 0;
    // The shader's colour and, in [3], the distance at which the fog is full
    // (the description's, always above 0).
    float colour[4] = {};
};

// Fills `out` with fog `fog`'s volume. False when there is no such fog, it
// names no brush or its brush has no planes: faces in it are drawn without
// fog. `out` then has no planes (and the shader name if the fog exists).
bool fogVolume(const BspLevelData& level, int32_t fog, FogVolume& out);

// The volume of every fog of the level, its colour from the shader
// `shaderNamed` gives for its name (null: none).
std::vector<FogVolume> fogVolumes(const BspLevelData& level,
                                  const std::function<const GameShader*(const std::string&)>& shaderNamed);

// The fog a face is in: its effect index when that names a fog, -1 (none)
// otherwise. Levels carry stray values there (0 in a level without fogs),
// which mean no fog.
int32_t faceFog(const BspLevelData& level, const BspFace& face);
