#include "bsp/entities.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t skipBlanks(const std::string& text, size_t at) {
    while (at < text.size() && isBlank(text[at])) ++at;
    return at;
}

// The quoted string at `at` (after blanks) into out, `at` moved past it.
// False, with `at` on the first byte that is no string (a string never
// closed: its opening quote), when there is none.
bool quoted(const std::string& text, size_t& at, std::string& out) {
    at = skipBlanks(text, at);
    if (at >= text.size() || text[at] != '"') return false;
    const size_t close = text.find('"', at + 1);
    if (close == std::string::npos) return false;
    out.assign(text, at + 1, close - at - 1);
    at = close + 1;
    return true;
}

// Where a number may start: strtof and strtol would skip white space of
// their own (form feeds too), so they are only called on the number itself.
bool numberStartsAt(const std::string& text, size_t at) {
    return at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]));
}

// After a number ending at `stop`: blanks, then the next number or the end.
// False when something is glued to the number ("1x", "1-2").
bool afterNumber(const std::string& text, size_t stop, size_t& at) {
    at = skipBlanks(text, stop);
    return at > stop || at == text.size();
}

// Exactly `count` finite floats make up the whole text; out is written
// only then. The stop is found by position, not by a terminating NUL, so a
// NUL inside a value is something glued to a number.
bool readFloats(const std::string& text, int count, float* out) {
    float values[3];
    size_t at = skipBlanks(text, 0);
    for (int i = 0; i < count; ++i) {
        if (!numberStartsAt(text, at)) return false;
        const char* start = text.c_str() + at;
        char* end = nullptr;
        const float value = std::strtof(start, &end);
        if (end == start || !std::isfinite(value)) return false;
        values[i] = value;
        if (!afterNumber(text, at + static_cast<size_t>(end - start), at)) return false;
    }
    if (at != text.size()) return false;
    for (int i = 0; i < count; ++i) out[i] = values[i];
    return true;
}

}  // namespace

const std::string* Entity::find(const std::string& key) const {
    for (const auto& pair : keys)
        if (pair.first == key) return &pair.second;
    return nullptr;
}

std::string Entity::classname() const {
    const std::string* value = find("classname");
    return value ? *value : std::string();
}

EntityText readEntities(const std::string& text) {
    EntityText out;
    size_t keyCount = 0;
    size_t at = skipBlanks(text, 0);
    while (at < text.size()) {
        const size_t start = at;
        bool sound = text[at] == '{' && out.entities.size() < kMaxEntities;
        Entity entity;
        if (sound) {
            ++at;
            std::string key, value;
            while (sound && quoted(text, at, key)) {
                sound = quoted(text, at, value);
                if (sound) entity.keys.emplace_back(std::move(key), std::move(value));
            }
            sound = sound && at < text.size() && text[at] == '}';
        }
        if (sound && keyCount + entity.keys.size() > kMaxEntityKeys) {
            sound = false;
            at = start;
        }
        if (!sound) {
            out.damaged = true;
            out.damageAt = at;
            break;
        }
        keyCount += entity.keys.size();
        out.entities.push_back(std::move(entity));
        at = skipBlanks(text, at + 1);
    }
    return out;
}

bool entityVec3(const Entity& entity, const std::string& key, Vec3& out) {
    const std::string* value = entity.find(key);
    float xyz[3];
    if (!value || !readFloats(*value, 3, xyz)) return false;
    out = Vec3(xyz[0], xyz[1], xyz[2]);
    return true;
}

bool entityFloat(const Entity& entity, const std::string& key, float& out) {
    const std::string* value = entity.find(key);
    return value && readFloats(*value, 1, &out);
}

bool entityInt(const Entity& entity, const std::string& key, int32_t& out) {
    const std::string* value = entity.find(key);
    if (!value) return false;
    size_t at = skipBlanks(*value, 0);
    if (!numberStartsAt(*value, at)) return false;
    const char* start = value->c_str() + at;
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(start, &end, 10);
    if (end == start || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) return false;
    if (!afterNumber(*value, at + static_cast<size_t>(end - start), at) || at != value->size()) return false;
    out = static_cast<int32_t>(number);
    return true;
}
