// Reads arbitrary bytes as a level's entity text, as the entity view
// (readLevelEntities) and the player-start tour (spawnPoints) read it. Traps
// end the run where a promise of their headers breaks: a damage position
// outside the text, markers for entities never counted, kinds that do not
// add up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bsp/levelentities.h"
#include "bsp/spawnpoints.h"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const LevelEntities entities = readLevelEntities(text);
    require(!entities.damaged || entities.damageAt <= text.size());
    require(entities.markers.size() <= static_cast<size_t>(entities.count));
    require(entities.playerStarts + entities.items + entities.lights <= entities.count);
    size_t starts = 0;
    for (const EntityMarker& marker : entities.markers) starts += marker.kind == EntityKind::PlayerStart;
    require(starts <= static_cast<size_t>(entities.playerStarts));
    // Every spawn point is an info_player_deathmatch or _start entity, which
    // the view counts as player starts, read as far as the same damage.
    require(spawnPoints(text).size() <= static_cast<size_t>(entities.playerStarts) || entities.damaged);
    entitiesLine(entities);
    return 0;
}
