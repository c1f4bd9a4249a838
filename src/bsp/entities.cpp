#include "bsp/entities.h"

#include <cmath>
#include <cstdlib>

const std::string* Entity::find(const std::string& key) const {
    for (const auto& kv : keys)
        if (kv.first == key) return &kv.second;
    return nullptr;
}

std::string Entity::classname() const {
    const std::string* value = find("classname");
    return value ? *value : std::string();
}

EntityText readEntities(const std::string& text) {
    EntityText out;
    size_t i = 0;
    const auto skip = [&] { while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i; };
    const auto quoted = [&](std::string& s) {
        if (i >= text.size() || text[i] != '"') return false;
        const size_t end = text.find('"', i + 1);
        if (end == std::string::npos) return false;
        s = text.substr(i + 1, end - i - 1);
        i = end + 1;
        return true;
    };
    for (;;) {
        skip();
        if (i >= text.size()) return out;
        const size_t start = i;
        if (text[i] != '{') { out.damaged = true; out.damageAt = start; return out; }
        ++i;
        Entity entity;
        for (;;) {
            skip();
            if (i < text.size() && text[i] == '}') { ++i; break; }
            std::string key, value;
            if (!quoted(key)) { out.damaged = true; out.damageAt = i; return out; }
            skip();
            if (!quoted(value)) { out.damaged = true; out.damageAt = i; return out; }
            entity.keys.emplace_back(key, value);
        }
        out.entities.push_back(std::move(entity));
    }
}

bool entityVec3(const Entity& entity, const std::string& key, Vec3& out) {
    const std::string* value = entity.find(key);
    if (!value) return false;
    float v[3];
    const char* p = value->c_str();
    for (float& x : v) {
        char* end = nullptr;
        const double d = std::strtod(p, &end);
        if (end == p || !std::isfinite(d) || std::fabs(d) > 3.4e38) return false;
        x = static_cast<float>(d);
        p = end;
    }
    out = Vec3(v[0], v[1], v[2]);
    return true;
}

bool entityFloat(const Entity& entity, const std::string& key, float& out) {
    const std::string* value = entity.find(key);
    if (!value) return false;
    char* end = nullptr;
    const double d = std::strtod(value->c_str(), &end);
    if (end == value->c_str() || !std::isfinite(d) || std::fabs(d) > 3.4e38) return false;
    out = static_cast<float>(d);
    return true;
}

bool entityInt(const Entity& entity, const std::string& key, int32_t& out) {
    const std::string* value = entity.find(key);
    if (!value) return false;
    char* end = nullptr;
    const long long n = std::strtoll(value->c_str(), &end, 10);
    if (end == value->c_str() || n < INT32_MIN || n > INT32_MAX) return false;
    out = static_cast<int32_t>(n);
    return true;
}
