// Where the camera may start in a level, and the places F6 / F7 visit: the
// entities that levelentities.h calls player starts (one rule for the count,
// the entity view and these), read by the one entity reader (entities.h),
// as far as any damage. The "info_player_deathmatch" entities come first in
// file order, then the "info_player_start" ones, then the other player
// starts in file order, so that a spawn point's number stays what it was
// for the games' own two kinds.
#pragma once

#include <string>
#include <vector>

#include "math/math3d.h"

struct SpawnPoint {
    // "origin": its leading numbers, those missing or unreadable 0 ("12 x 3"
    // stands at 12 0 0), so that a start with a slip in it is still visited.
    Vec3 origin;
    float angle = 0.0f;  // "angle": degrees about +z, 0 looks along +x
};

std::vector<SpawnPoint> spawnPoints(const std::string& entityText);
