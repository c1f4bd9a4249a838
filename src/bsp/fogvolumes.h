// The fog volumes of a level: a fog (an Effects record) names a convex brush
// and the shader whose fogParms colour it. A volume is handed out as the
// planes of its brush's sides in the form the fogged programs take
// (gameshaders/shaderprogram.h): normal and distance, a point inside where
// dot(normal, point) <= distance for every plane.
//
// At most kMaxFogPlanes planes are kept, the brush's first ones (compilers
// write the six axis-aligned sides of a brush first); the planes beyond are
// dropped, which makes a brush of more sides than that a little larger than
// it is, never smaller. Sides left without a plane by validation are skipped.
#pragma once

#include <cstdint>
#include <string>

#include "bsp/leveldata.h"
#include "gameshaders/gameshader.h"

struct FogVolume {
    std::string shader;              // the fog shader's name
    float planes[kMaxFogPlanes][4];  // normal x, y, z and distance
    int32_t planeCount = 0;
};

// Fills `out` with fog `fog`'s volume. False when there is no such fog, it
// names no brush or its brush has no planes: faces in it are drawn without
// fog. `out` then has no planes (and the shader name if the fog exists).
bool fogVolume(const BspLevelData& level, int32_t fog, FogVolume& out);

// The fog a face is in: its effect index when that names a fog, -1 (none)
// otherwise. Levels carry stray values there (0 in a level without fogs),
// which mean no fog.
int32_t faceFog(const BspLevelData& level, const BspFace& face);
