// The level's entity text, read once into its entities: the one reader
// behind the entity count, the entity view's boxes, the player starts and
// whatever else wants an entity's keys, so that they all agree on what the
// text holds.
//
// Level compilers write a sequence of { "key" "value" ... } blocks; keys and
// values are quoted and cannot hold a quote, so a brace inside a value is
// just a character. White space is blanks, tabs and line breaks. Reading
// stops at the first damage and keeps the entities complete before it:
//  - anything other than "{" where an entity should begin (stray text);
//  - anything other than a quoted key or "}" inside an entity, or a text that
//    ends before its "}";
//  - a key without its value (the "}" or the end where the value should be);
//  - a string that is never closed (its opening quote);
//  - more entities than kMaxEntities or keys than kMaxEntityKeys (the entity
//    that would pass them): far beyond any level, so that no text, however
//    large, costs more memory than a small multiple of itself.
// An endless or cut-off string costs one pass over the bytes and nothing
// more. Nothing here prints; callers word the damage for their users.
//
// The values stay text: the number helpers below read them when asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "math/math3d.h"

constexpr size_t kMaxEntities = size_t(1) << 20;
constexpr size_t kMaxEntityKeys = size_t(1) << 20;  // over all entities together

struct Entity {
    std::vector<std::pair<std::string, std::string>> keys;  // in file order
    // The value of the first pair whose key is `key` (exact, as written); null when none.
    const std::string* find(const std::string& key) const;
    std::string classname() const;  // "" when none
};

struct EntityText {
    std::vector<Entity> entities;  // the complete ones, in file order
    bool damaged = false;          // reading stopped before the text's end
    size_t damageAt = 0;           // the byte where it stopped
};

EntityText readEntities(const std::string& text);

// Numbers are written as C writes floats ("-4.5", "1e2"); those beyond a
// float's range or not finite are not numbers. Blanks around them are
// allowed, anything else makes the value unreadable as a whole.

// Three finite numbers separated by blanks (as "origin" and "gridsize" are written): true and `out` set; false otherwise, `out` untouched.
bool entityVec3(const Entity& entity, const std::string& key, Vec3& out);
// One finite number: true and `out` set; false otherwise.
bool entityFloat(const Entity& entity, const std::string& key, float& out);
// One whole decimal number within int32 ("spawnflags" "4"): true and `out` set; false otherwise.
bool entityInt(const Entity& entity, const std::string& key, int32_t& out);
