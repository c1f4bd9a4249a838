// Where a player may start in a level, read from the entity text: the
// "info_player_deathmatch" entities in file order, then the
// "info_player_start" ones. Entity text is a sequence of { "key" "value" ... }
// blocks; damaged text (a missing quote or brace) ends the reading at the
// damage, keeping what was complete before it.
#pragma once

#include <string>
#include <vector>

#include "math/math3d.h"

struct SpawnPoint {
    Vec3 origin;         // "origin": three numbers; missing or unreadable: 0 0 0
    float angle = 0.0f;  // "angle": degrees about +z, 0 looks along +x
};

std::vector<SpawnPoint> spawnPoints(const std::string& entityText);
