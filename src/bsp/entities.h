// Placeholder of the one entity reader (replaced when that lands): the
// interface brush entities are read through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "math/math3d.h"

struct Entity {
    std::vector<std::pair<std::string, std::string>> keys;  // in file order
    const std::string* find(const std::string& key) const;
    std::string classname() const;
};

struct EntityText {
    std::vector<Entity> entities;
    bool damaged = false;
    size_t damageAt = 0;
};

EntityText readEntities(const std::string& text);
bool entityVec3(const Entity& entity, const std::string& key, Vec3& out);
bool entityFloat(const Entity& entity, const std::string& key, float& out);
bool entityInt(const Entity& entity, const std::string& key, int32_t& out);
