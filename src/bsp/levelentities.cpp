/*
 * Turns a level's entity text into counts, marker positions and a one-line summary.
 * readLevelEntities walks the parsed entities, has entityKind sort each by class name and collects
 * everything in one LevelEntities. entitiesLine only formats that result.
 */
#include "bsp/levelentities.h"

#include "bsp/entities.h"

namespace {

// Searching backwards from position 0 can match at index 0 alone, so a long text is not scanned
// for a later match.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

EntityKind entityKind(const std::string& classname) {
    if (classname == "info_player_deathmatch" || classname == "info_player_start" || classname == "info_player_dd" ||
        classname == "info_player_intermission")
        return EntityKind::PlayerStart;
    if (startsWith(classname, "weapon_") || startsWith(classname, "ammo_") || startsWith(classname, "item_") ||
        startsWith(classname, "holdable_"))
        return EntityKind::Item;
    // There is no underscore in this prefix, so plain "light" counts as well as names that
    // continue it.
    if (startsWith(classname, "light")) return EntityKind::Light;
    return EntityKind::Other;
}

LevelEntities readLevelEntities(const std::string& text) {
    const EntityText read = readEntities(text);
    LevelEntities out;
    out.damaged = read.damaged;
    out.damageAt = read.damageAt;
    for (const Entity& entity : read.entities) {
        ++out.count;
        const EntityKind kind = entityKind(entity.classname());
        if (kind == EntityKind::PlayerStart) ++out.playerStarts;
        if (kind == EntityKind::Item) ++out.items;
        if (kind == EntityKind::Light) ++out.lights;
        // An entity without a readable origin is still counted but gets no marker, so markers can
        // be shorter than count.
        Vec3 origin;
        if (entityVec3(entity, "origin", origin)) out.markers.push_back(EntityMarker{origin, kind});
    }
    return out;
}

std::string entitiesLine(const LevelEntities& e) {
    std::string line = "Entities: " + std::to_string(e.count) + " (" + std::to_string(e.playerStarts) +
                       " player starts, " + std::to_string(e.items) + " items, " + std::to_string(e.lights) +
                       " lights)";
    if (e.damaged) line += "; text damaged at byte " + std::to_string(e.damageAt) + ", the rest ignored";
    return line;
}
