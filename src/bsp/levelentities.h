// The level's entities as markers for the entity view: every entity of the
// entity text, counted by kind, and the place of each one that has an
// "origin". The text is a sequence of { "key" "value" ... } blocks, as
// written by level compilers; reading stops at the first damage (a missing
// quote or brace, stray text) and keeps what was complete before it, so an
// endless or cut-off string costs one pass over its bytes and nothing more.
// A key an entity gives twice counts the first time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "math/math3d.h"

enum class EntityKind : uint8_t {
    PlayerStart,  // info_player_*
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
