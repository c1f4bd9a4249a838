#include "bsp/levelentities.h"

#include <cmath>
#include <cstdlib>

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

size_t skipSpace(const std::string& text, size_t at) {
    const size_t next = text.find_first_not_of(" \t\r\n", at);
    return next == std::string::npos ? text.size() : next;
}

// The quoted string at `at` (after white space) into out; false, with `at`
// left where it stood, when there is none or it is not closed.
bool quoted(const std::string& text, size_t& at, std::string& out) {
    const size_t open = skipSpace(text, at);
    if (open >= text.size() || text[open] != '"') return false;
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos) return false;
    out.assign(text, open + 1, close - open - 1);
    at = close + 1;
    return true;
}

// Three numbers; false unless all three read as finite values.
bool readOrigin(const std::string& text, Vec3& origin) {
    float xyz[3];
    const char* p = text.c_str();
    for (float& value : xyz) {
        char* end = nullptr;
        value = std::strtof(p, &end);
        if (end == p || !std::isfinite(value)) return false;
        p = end;
    }
    origin = Vec3(xyz[0], xyz[1], xyz[2]);
    return true;
}

}  // namespace

EntityKind entityKind(const std::string& classname) {
    if (startsWith(classname, "info_player_")) return EntityKind::PlayerStart;
    if (startsWith(classname, "weapon_") || startsWith(classname, "ammo_") || startsWith(classname, "item_") ||
        startsWith(classname, "holdable_"))
        return EntityKind::Item;
    if (startsWith(classname, "light")) return EntityKind::Light;
    return EntityKind::Other;
}

LevelEntities readLevelEntities(const std::string& text) {
    LevelEntities out;
    size_t at = skipSpace(text, 0);
    std::string key, value, classname;
    while (at < text.size()) {
        const size_t start = at;
        if (text[at] != '{') {
            out.damaged = true;
            out.damageAt = start;
            break;
        }
        ++at;
        // Only the two values used are kept, so a key or value of any size
        // is held once, while it is read.
        classname.clear();
        bool hasClassname = false, originSeen = false;
        Vec3 origin;
        bool hasOrigin = false;
        bool keyWithoutValue = false;
        while (quoted(text, at, key)) {
            if (!quoted(text, at, value)) {
                keyWithoutValue = true;
                break;
            }
            // A key given twice counts the first time, as for the spawn points.
            if (key == "classname" && !hasClassname) {
                classname = value;
                hasClassname = true;
            }
            if (key == "origin" && !originSeen) {
                hasOrigin = readOrigin(value, origin);
                originSeen = true;
            }
        }
        at = skipSpace(text, at);
        if (keyWithoutValue || at >= text.size() || text[at] != '}') {
            out.damaged = true;
            out.damageAt = at;
            break;
        }
        at = skipSpace(text, at + 1);
        ++out.count;
        const EntityKind kind = entityKind(classname);
        if (kind == EntityKind::PlayerStart) ++out.playerStarts;
        if (kind == EntityKind::Item) ++out.items;
        if (kind == EntityKind::Light) ++out.lights;
        if (hasOrigin) out.markers.push_back(EntityMarker{origin, kind});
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
