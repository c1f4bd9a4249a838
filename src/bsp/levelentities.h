// The level's entities as markers for the entity view: every entity of the
// entity text (entities.h reads it, and decides where it is damaged),
// counted by kind, and the place of each one that has an "origin" of three
// finite numbers. A key an entity gives twice counts the first time.
//
// Which entities are player starts is decided here, once, for the count on
// the "Entities:" line, the entity view's green boxes and the player starts
// the camera visits (spawnpoints.h): the places the games put players
// (info_player_deathmatch, info_player_start, and OpenArena's double
// domination starts, info_player_dd) and the intermission view
// (info_player_intermission), where the game shows the level at a match's
// end. Other info_player_ names are nothing the games spawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "math/math3d.h"

enum class EntityKind : uint8_t {
    PlayerStart,  // the four info_player_ classes above
    Item,         // weapon_*, ammo_*, item_*, holdable_*
    Light,        // light*
    Other,
};

EntityKind entityKind(const std::string& classname);

struct EntityMarker {
    Vec3 origin;
    EntityKind kind = EntityKind::Other;
};

struct LevelEntities {
    int32_t count = 0;  // complete entities read, with or without an origin
    int32_t playerStarts = 0;
    int32_t items = 0;
    int32_t lights = 0;
    std::vector<EntityMarker> markers;  // those with an origin, in file order
    bool damaged = false;               // reading stopped before the text's end
    size_t damageAt = 0;                // the byte where it stopped
};

LevelEntities readLevelEntities(const std::string& entityText);

// "Entities: N (S player starts, I items, L lights)", and for damaged text
// "; text damaged at byte B, the rest ignored".
std::string entitiesLine(const LevelEntities& entities);
