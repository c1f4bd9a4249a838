// Reads arbitrary bytes as a level's entity text with the one entity reader
// (readEntities), as the entity view (readLevelEntities) and the player-start
// tour (spawnPoints) read it, and reads every value, and the bytes
// themselves, with the number helpers. Traps end the run where a promise of
// their headers breaks: a damage position outside the text, a quote inside a
// key or value, counts the three readers disagree on, a number helper that
// says yes to something not finite or writes its output when it says no.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "bsp/entities.h"
#include "bsp/levelentities.h"
#include "bsp/spawnpoints.h"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Every helper on one key: true gives finite values; false leaves the
// output as it was.
void readNumbers(const Entity& entity, const std::string& key) {
    const float sentinel = -1234.5f;
    Vec3 v(sentinel, sentinel, sentinel);
    if (entityVec3(entity, key, v))
        require(finite(v));
    else
        require(v.x == sentinel && v.y == sentinel && v.z == sentinel);
    float f = sentinel;
    if (entityFloat(entity, key, f))
        require(std::isfinite(f));
    else
        require(f == sentinel);
    int32_t i = -12345;
    if (!entityInt(entity, key, i)) require(i == -12345);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const EntityText read = readEntities(text);
    require(!read.damaged || read.damageAt <= text.size());
    size_t starts = 0;
    for (const Entity& entity : read.entities) {
        for (const auto& pair : entity.keys) {
            require(pair.first.find('"') == std::string::npos && pair.second.find('"') == std::string::npos);
            readNumbers(entity, pair.first);
        }
        starts += entityKind(entity.classname()) == EntityKind::PlayerStart;
    }
    // The bytes as one value, quotes and NULs included.
    Entity whole;
    whole.keys.emplace_back("v", text);
    readNumbers(whole, "v");
    require(whole.find("w") == nullptr);

    const LevelEntities entities = readLevelEntities(text);
    require(entities.damaged == read.damaged && entities.damageAt == read.damageAt);
    require(static_cast<size_t>(entities.count) == read.entities.size());
    require(entities.markers.size() <= static_cast<size_t>(entities.count));
    require(entities.playerStarts + entities.items + entities.lights <= entities.count);
    size_t markedStarts = 0;
    for (const EntityMarker& marker : entities.markers) {
        require(finite(marker.origin));
        markedStarts += marker.kind == EntityKind::PlayerStart;
    }
    require(markedStarts <= static_cast<size_t>(entities.playerStarts));
    // One rule for player starts: the count, the green boxes and the tour.
    require(static_cast<size_t>(entities.playerStarts) == starts);
    require(spawnPoints(text).size() == starts);
    entitiesLine(entities);
    return 0;
}
