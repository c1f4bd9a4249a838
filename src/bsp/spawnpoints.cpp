#include "bsp/spawnpoints.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Reads the next quoted string at or after `at`, stopping at a brace. False
// when a brace or the end comes first, or the string is not closed.
bool quoted(const std::string& text, size_t& at, std::string& out) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (at >= text.size() || text[at] != '"') return false;
    const size_t close = text.find('"', at + 1);
    if (close == std::string::npos) return false;
    out.assign(text, at + 1, close - at - 1);
    at = close + 1;
    return true;
}

// Leading numbers of the text; those that are missing stay 0.
void numbers(const std::string& text, float* out, int count) {
    const char* p = text.c_str();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        const float value = std::strtof(p, &end);
        if (end == p || !std::isfinite(value)) return;
        out[i] = value;
        p = end;
    }
}

const std::string* find(const Pairs& pairs, const char* key) {
    for (const auto& kv : pairs)
        if (kv.first == key) return &kv.second;
    return nullptr;
}

SpawnPoint spawnOf(const Pairs& pairs) {
    SpawnPoint spawn;
    if (const std::string* origin = find(pairs, "origin")) {
        float xyz[3] = {0, 0, 0};
        numbers(*origin, xyz, 3);
        spawn.origin = Vec3(xyz[0], xyz[1], xyz[2]);
    }
    if (const std::string* angle = find(pairs, "angle")) numbers(*angle, &spawn.angle, 1);
    return spawn;
}

}  // namespace

std::vector<SpawnPoint> spawnPoints(const std::string& text) {
    std::vector<SpawnPoint> deathmatch, start;
    size_t at = 0;
    for (;;) {
        at = text.find_first_not_of(" \t\r\n", at);
        if (at == std::string::npos || text[at] != '{') break;
        ++at;
        Pairs pairs;
        std::string key, value;
        while (quoted(text, at, key)) {
            if (!quoted(text, at, value)) break;
            pairs.emplace_back(key, value);
        }
        at = text.find_first_not_of(" \t\r\n", at);
        if (at == std::string::npos || text[at] != '}') break;
        ++at;
        const std::string* classname = find(pairs, "classname");
        if (!classname) continue;
        if (*classname == "info_player_deathmatch") deathmatch.push_back(spawnOf(pairs));
        if (*classname == "info_player_start") start.push_back(spawnOf(pairs));
    }
    deathmatch.insert(deathmatch.end(), start.begin(), start.end());
    return deathmatch;
}
