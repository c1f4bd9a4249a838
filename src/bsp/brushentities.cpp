/*
 * Reads the entities that name a brush model, settles where each rests and whether it moves, and
 * computes where a mover stands at a given time. readBrushEntities goes over the text twice: first
 * for path_corner origins, so that a train may name a corner that comes later, then to check and
 * record the brushes. Entities with a bad model are logged and dropped, while those with bad
 * numbers stay, at rest. brushPlacement derives a turn and a translation from a record and a time
 * alone, keeping nothing between calls, and placedBox applies them to bounds.
 */
#include "bsp/brushentities.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Beyond these a float clock cannot place the mover sensibly: speed * t (or
// t / speed) loses every digit that matters.
constexpr float kMaxSpeed = 1.0e6f;
// A bobbing entity's speed is the seconds one cycle takes and is divided by, so values near 0 are
// refused.
constexpr float kMinBobSeconds = 1.0e-3f;
constexpr float kMaxExtent = 1.0e6f;

// The model a "model" key names: "*K" with 1 <= K < count; 0 otherwise.
int32_t modelNumber(const std::string& value, int32_t count) {
    if (value.size() < 2 || value[0] != '*') return 0;
    // Nothing past index 10 is accepted, so at most ten digits reach strtoll, which long long can
    // hold. "*12" gives 12; "*1a" and "*-1" give 0.
    for (size_t i = 1; i < value.size(); ++i)
        if (value[i] < '0' || value[i] > '9' || i > 10) return 0;
    const long long k = std::strtoll(value.c_str() + 1, nullptr, 10);
    return k >= 1 && k < count ? static_cast<int32_t>(k) : 0;
}

// Names must match exactly, case included; any other class becomes Static and is still recorded.
BrushKind kindOf(const std::string& classname) {
    if (classname == "func_door" || classname == "func_door_rotating" || classname == "func_button")
        return BrushKind::Door;
    if (classname == "func_plat") return BrushKind::Platform;
    if (classname == "func_bobbing") return BrushKind::Bobbing;
    if (classname == "func_rotating") return BrushKind::Rotating;
    if (classname == "func_train") return BrushKind::Train;
    return BrushKind::Static;
}

// A key's number, or the default when the key is missing; false (and a line)
// when it is given but unusable.
bool number(const Entity& entity, const std::string& key, float fallback, float& out) {
    out = fallback;
    if (!entity.find(key)) return true;
    return entityFloat(entity, key, out);
}

}  // namespace

BrushEntities readBrushEntities(const EntityText& text, const std::vector<BspModel>& models, int32_t faceCount,
                                std::ostream& log) {
    BrushEntities out;
    const int32_t count = static_cast<int32_t>(models.size());
    std::map<std::string, Vec3> corners;  // path_corner origins by targetname, the first of each
    for (const Entity& entity : text.entities) {
        if (entity.classname() != "path_corner") continue;
        const std::string* name = entity.find("targetname");
        Vec3 origin;
        if (name && entityVec3(entity, "origin", origin)) corners.emplace(*name, origin);
    }
    std::vector<bool> taken(models.size(), false);
    for (const Entity& entity : text.entities) {
        const std::string* key = entity.find("model");
        if (!key || key->empty() || (*key)[0] != '*') continue;  // misc_model and the like: not brushes
        BrushEntity brush;
        brush.classname = entity.classname();
        brush.model = modelNumber(*key, count);
        if (brush.model == 0) {
            log << "Brush entity " << brush.classname << ": model " << *key << " is not in the level; skipped"
                << std::endl;
            continue;
        }
        const BspModel& model = models[static_cast<size_t>(brush.model)];
        // Added in 64 bits, since two large int32 values could overflow. With 100 faces, first 90
        // and count 10 pass, while count 11 does not.
        if (model.firstFace < 0 || model.numFaces < 0 ||
            static_cast<int64_t>(model.firstFace) + model.numFaces > faceCount) {
            log << "Brush entity " << brush.classname << ": model " << *key << " has faces outside the level; skipped"
                << std::endl;
            continue;
        }
        // The first entity in the text to name a model keeps it, so a model appears at most once
        // in the result.
        if (taken[static_cast<size_t>(brush.model)]) {
            log << "Brush entity " << brush.classname << ": model " << *key << " is drawn already; skipped"
                << std::endl;
            continue;
        }
        taken[static_cast<size_t>(brush.model)] = true;
        brush.kind = kindOf(brush.classname);
        Vec3 origin;
        if (entityVec3(entity, "origin", origin)) brush.offset = origin;
        // With no flags set, bobbing and rotating brushes use axis 2, which is z.
        int32_t spawnflags = 0;
        entityInt(entity, "spawnflags", spawnflags);

        bool usable = true;
        switch (brush.kind) {
            case BrushKind::Static:
                break;
            case BrushKind::Door:
                ++out.doors;
                break;
            // A platform is placed lowered by its travel: the "height" key if given, else the
            // model's own height less the lip. A model 128 high with the default lip of 8 goes
            // down 120. If a number is unusable, it stays at its origin.
            case BrushKind::Platform: {
                ++out.platforms;
                float lip = 8, height = 0;
                usable = number(entity, "lip", 8, lip);
                const float own = model.maxs[2] - model.mins[2];
                if (usable && entity.find("height"))
                    usable = entityFloat(entity, "height", height);
                else
                    height = own - lip;
                usable = usable && std::isfinite(height) && std::fabs(height) <= kMaxExtent;
                if (usable) brush.offset.z -= height;
                break;
            }
            case BrushKind::Bobbing:
                // Flag 1 picks x and flag 2 picks y; with both set, x wins. Rotating brushes below
                // use flags 4 and 8 the same way.
                brush.axis = (spawnflags & 1) ? 0 : (spawnflags & 2) ? 1 : 2;
                // The limits apply to magnitudes, so a negative speed is allowed and runs the wave
                // backwards. NaN fails these comparisons and is refused.
                usable = number(entity, "speed", 4, brush.speed) && number(entity, "height", 32, brush.height) &&
                         number(entity, "phase", 0, brush.phase) && std::fabs(brush.speed) >= kMinBobSeconds &&
                         std::fabs(brush.speed) <= kMaxSpeed && std::fabs(brush.height) <= kMaxExtent &&
                         std::fabs(brush.phase) <= kMaxSpeed;
                brush.moves = usable;
                break;
            case BrushKind::Rotating:
                brush.axis = (spawnflags & 4) ? 0 : (spawnflags & 8) ? 1 : 2;
                usable = number(entity, "speed", 100, brush.speed) && std::fabs(brush.speed) <= kMaxSpeed;
                brush.moves = usable;
                break;
            case BrushKind::Train: {
                // A train stands at the corner it targets; if that name is unknown, it keeps the
                // offset from its own origin.
                const std::string* target = entity.find("target");
                const auto corner = target ? corners.find(*target) : corners.end();
                if (corner != corners.end()) brush.offset = corner->second;
                break;
            }
        }
        if (!usable) {
            log << "Brush entity " << brush.classname << " (model " << *key
                << "): a number it moves by cannot be used; drawn at rest" << std::endl;
            brush.moves = false;
            // Cleared so that no unusable number stays in the record, which is still added below.
            brush.speed = brush.height = brush.phase = 0;
        }
        if (brush.moves) ++out.moving;
        out.entities.push_back(brush);
    }
    return out;
}

// The turn comes first, about the model's own origin; translating first would swing the offset
// round the axis as well.
Vec3 BrushPlacement::apply(const Vec3& p) const {
    const Vec3 r = turn(p);
    return Vec3(r.x + translation.x, r.y + translation.y, r.z + translation.z);
}

// After a turn any corner can be the outermost, so all eight are placed and enclosed. The bits of
// the corner number choose hi or lo for x, y and z: corner 5 is hi, lo, hi. A box from -1 to 1
// turned 45 degrees about z reaches about 1.41 in x and y.
Box3 placedBox(const Box3& box, const BrushPlacement& placement) {
    if (box.empty() || box.everywhere) return box;
    Box3 placed;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 p = placement.apply(Vec3(corner & 1 ? box.hi[0] : box.lo[0], corner & 2 ? box.hi[1] : box.lo[1],
                                            corner & 4 ? box.hi[2] : box.lo[2]));
        const float at[3] = {p.x, p.y, p.z};
        placed.add(at);
    }
    return placed;
}

// The matrix is stored row by row. No translation is added, so this suits directions such as
// normals.
Vec3 BrushPlacement::turn(const Vec3& n) const {
    const float* m = rotation;
    return Vec3(m[0] * n.x + m[1] * n.y + m[2] * n.z, m[3] * n.x + m[4] * n.y + m[5] * n.z,
                m[6] * n.x + m[7] * n.y + m[8] * n.z);
}

BrushPlacement brushPlacement(const BrushEntity& entity, float t) {
    BrushPlacement placement;
    placement.translation = entity.offset;
    if (!entity.moves) return placement;
    float* axisValue[3] = {&placement.translation.x, &placement.translation.y, &placement.translation.z};
    if (entity.kind == BrushKind::Bobbing) {
        // In double: t / speed of a long session keeps its fraction.
        const double cycles = static_cast<double>(t) / entity.speed + entity.phase;
        // Only the fraction of the cycle goes into the sine, which keeps its argument small. With
        // speed 4, height 32 and phase 0, the offset is 32 at t = 1, 0 at t = 2 and -32 at t = 3.
        const double along = entity.height * std::sin(2.0 * kPi * (cycles - std::floor(cycles)));
        *axisValue[entity.axis] += static_cast<float>(along);
    } else if (entity.kind == BrushKind::Rotating) {
        // Whole turns are dropped first: speed 100 at t = 4.5 is 450 degrees, which becomes 90.
        const double degrees = std::fmod(static_cast<double>(entity.speed) * t, 360.0);
        const float c = static_cast<float>(std::cos(degrees * kPi / 180.0));
        const float s = static_cast<float>(std::sin(degrees * kPi / 180.0));
        // A right-handed turn about the axis.
        float* m = placement.rotation;
        // Only four entries are written; the others must come from a new BrushPlacement as the
        // identity's. At 90 degrees this takes (1, 0, 0) to (0, 1, 0).
        if (entity.axis == 2) {
            m[0] = c; m[1] = -s; m[3] = s; m[4] = c;
        } else if (entity.axis == 0) {
            m[4] = c; m[5] = -s; m[7] = s; m[8] = c;
        } else {
            // The signs of s are swapped compared with the other axes, because a right-handed turn
            // about y carries z towards x.
            m[0] = c; m[2] = s; m[6] = -s; m[8] = c;
        }
    }
    return placement;
}

// The caller supplies the drawn count; the rest were counted while reading, where a platform with
// unusable numbers still counts as a platform but not as moving.
std::string brushEntitiesLine(const BrushEntities& brushes, int32_t drawn) {
    std::ostringstream line;
    line << "Brush entities: " << drawn << " drawn (" << brushes.doors << " doors, " << brushes.platforms
         << " platforms, " << brushes.moving << " moving)";
    return line.str();
}
