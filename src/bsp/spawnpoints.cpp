/*
 * Lists a level's player starts by parsing the entity text once, then walking the parsed entities
 * once per tour rank and turning each match into a SpawnPoint.
 */
#include "bsp/spawnpoints.h"

#include <cmath>
#include <cstdlib>

#include "bsp/entities.h"
#include "bsp/levelentities.h"

namespace {

// Leading numbers of the text; those that are missing stay as they are.
void numbers(const std::string& text, float* out, int count) {
    const char* p = text.c_str();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        const float value = std::strtof(p, &end);
        // Stops at the first word that does not begin with a finite number: "5 inf 7" gives 5 0 0,
        // and an unreadable angle leaves the default.
        if (end == p || !std::isfinite(value)) return;
        out[i] = value;
        p = end;
    }
}

SpawnPoint spawnOf(const Entity& entity) {
    SpawnPoint spawn;
    if (const std::string* origin = entity.find("origin")) {
        float xyz[3] = {0, 0, 0};
        numbers(*origin, xyz, 3);
        spawn.origin = Vec3(xyz[0], xyz[1], xyz[2]);
    }
    if (const std::string* angle = entity.find("angle")) numbers(*angle, &spawn.angle, 1);
    return spawn;
}

// The order of the tour: the games' deathmatch starts, their single-player
// starts, then the rest.
int tourRank(const std::string& classname) {
    if (classname == "info_player_deathmatch") return 0;
    if (classname == "info_player_start") return 1;
    return 2;
}

}  // namespace

std::vector<SpawnPoint> spawnPoints(const std::string& text) {
    const EntityText read = readEntities(text);
    std::vector<SpawnPoint> spawns;
    // Three passes instead of a sort keep file order within a rank. The bound must exceed the
    // largest value tourRank returns, or those starts would be dropped.
    for (int rank = 0; rank < 3; ++rank) {
        for (const Entity& entity : read.entities) {
            const std::string classname = entity.classname();
            if (entityKind(classname) == EntityKind::PlayerStart && tourRank(classname) == rank)
                spawns.push_back(spawnOf(entity));
        }
    }
    return spawns;
}
