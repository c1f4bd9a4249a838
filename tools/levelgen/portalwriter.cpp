/*
 * Derives a portal file and a leak path from the boxes of a level description, and turns either
 * into text. levelPortalFile compares each side of a room with the other rooms: contacts between
 * different clusters become portals, and what the contacts leave uncovered becomes solid faces.
 * Portals and faces share one points array and refer to it by first index and count, so the index
 * has to be taken before the corners are appended.
 */
#include "levelgen/portalwriter.h"

#include <algorithm>
#include <cstdio>

#include "levelgen/boxes.h"

namespace {

// The rectangle's corners, counter-clockwise seen from its axis' high side
// (u x v points along +axis), or the other way round.
void addCorners(const IntRect& r, bool towardsHigh, std::vector<Vec3>& points) {
    // Walking this list backwards reverses the winding and with it the normal.
    const int uv[4][2] = {{r.lo[0], r.lo[1]}, {r.hi[0], r.lo[1]}, {r.hi[0], r.hi[1]}, {r.lo[0], r.hi[1]}};
    for (int k = 0; k < 4; ++k) {
        const int* c = uv[towardsHigh ? k : 3 - k];
        float p[3];
        p[r.axis] = static_cast<float>(r.at);
        p[uAxis(r.axis)] = static_cast<float>(c[0]);
        p[vAxis(r.axis)] = static_cast<float>(c[1]);
        points.push_back(Vec3(p[0], p[1], p[2]));
    }
}

// The strict comparisons demand a shared area: a sheet that only meets the rectangle along an edge
// does not lie in it. The sheet's facing plays no part.
bool sheetLiesIn(const Sheet& sheet, const IntRect& r) {
    return sheet.rect.axis == r.axis && sheet.rect.at == r.at && sheet.rect.lo[0] < r.hi[0] &&
           r.lo[0] < sheet.rect.hi[0] && sheet.rect.lo[1] < r.hi[1] && r.lo[1] < sheet.rect.hi[1];
}

std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

void appendPoints(const std::vector<Vec3>& points, int32_t first, int32_t count, std::string& text) {
    for (int32_t i = first; i < first + count; ++i) {
        const Vec3& p = points[static_cast<size_t>(i)];
        text += " (" + number(p.x) + " " + number(p.y) + " " + number(p.z) + ")";
    }
}

}  // namespace

PortalFile levelPortalFile(const LevelDesc& desc) {
    PortalFile file;
    file.valid = true;
    for (const Room& r : desc.rooms) file.clusterCount = std::max(file.clusterCount, r.cluster + 1);
    for (size_t a = 0; a < desc.rooms.size(); ++a) {
        const Room& room = desc.rooms[a];
        // A room with a negative cluster gets no faces or portals of its own, but still opens the
        // walls of the rooms it touches.
        if (room.cluster < 0) continue;
        for (int side = 0; side < 6; ++side) {
            // Odd sides are the high ends of their axis. Passing `high` to addCorners therefore
            // points a portal's normal out of this room, and `!high` points a wall's normal into
            // it.
            const bool high = side % 2 == 1;
            std::vector<IntRect> open;
            for (size_t b = 0; b < desc.rooms.size(); ++b) {
                IntRect contact;
                if (b == a || !sideContact(room.box, side, desc.rooms[b].box, contact)) continue;
                // Recorded before the cluster tests below, because a contact that yields no portal
                // here, such as one within a cluster, must still be cut out of the wall.
                open.push_back(contact);
                const int other = desc.rooms[b].cluster;
                // Each pair once, from the room listed first.
                if (b < a || other < 0 || other == room.cluster) continue;
                Portal portal;
                portal.firstPoint = static_cast<int32_t>(file.points.size());
                portal.numPoints = 4;
                portal.clusters[0] = room.cluster;
                portal.clusters[1] = other;
                for (const Sheet& sheet : desc.sheets) portal.hint = portal.hint || sheetLiesIn(sheet, contact);
                addCorners(contact, high, file.points);
                file.portals.push_back(portal);
            }
            for (const IntRect& piece : subtractRects(boxSide(room.box, side), open)) {
                file.faces.push_back({static_cast<int32_t>(file.points.size()), 4, room.cluster});
                addCorners(piece, !high, file.points);
            }
        }
    }
    // Declared and read counts both equal the array sizes, as for a file with nothing missing.
    file.declaredPortals = static_cast<int32_t>(file.portals.size());
    file.declaredFaces = static_cast<int32_t>(file.faces.size());
    file.portalLines = file.declaredPortals;
    file.faceLines = file.declaredFaces;
    return file;
}

// If no room contains the spawn point, the path has just two points and rises straight from the
// spawn.
LeakFile spawnLeakPath(const LevelDesc& desc) {
    LeakFile leak;
    leak.valid = true;
    const int* s = desc.spawnOrigin;
    leak.points.push_back(Vec3(static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2])));
    int top = s[2];
    for (const Room& r : desc.rooms) top = std::max(top, r.box.hi[2]);
    float x = static_cast<float>(s[0]), y = static_cast<float>(s[1]);
    for (const Room& r : desc.rooms) {
        const IntBox& b = r.box;
        // Bounds are inclusive, so a spawn on the plane between two rooms belongs to the one
        // listed first.
        if (s[0] < b.lo[0] || s[0] > b.hi[0] || s[1] < b.lo[1] || s[1] > b.hi[1] || s[2] < b.lo[2] || s[2] > b.hi[2])
            continue;
        // Dividing as float keeps half units: sides at 0 and 65 give 32.5.
        x = static_cast<float>(b.lo[0] + b.hi[0]) / 2.0f;
        y = static_cast<float>(b.lo[1] + b.hi[1]) / 2.0f;
        leak.points.push_back(Vec3(x, y, static_cast<float>(s[2])));
        break;
    }
    // With the highest ceiling at 256 and a margin of 32, the path ends at z 352.
    leak.points.push_back(Vec3(x, y, static_cast<float>(top + desc.params.margin + 64)));
    return leak;
}

std::string portalFileText(const PortalFile& file) {
    // Takes the counts from the arrays, not from the declared fields, so the header agrees with
    // the lines that follow.
    std::string text = "PRT1\n" + std::to_string(file.clusterCount) + "\n" + std::to_string(file.portals.size()) +
                       "\n" + std::to_string(file.faces.size()) + "\n";
    for (const Portal& p : file.portals) {
        text += std::to_string(p.numPoints) + " " + std::to_string(p.clusters[0]) + " " + std::to_string(p.clusters[1]);
        if (p.hint) text += " hint";
        appendPoints(file.points, p.firstPoint, p.numPoints, text);
        text += "\n";
    }
    for (const PortalFace& f : file.faces) {
        text += std::to_string(f.numPoints) + " " + std::to_string(f.cluster);
        appendPoints(file.points, f.firstPoint, f.numPoints, text);
        text += "\n";
    }
    return text;
}

std::string leakFileText(const LeakFile& file) {
    std::string text;
    for (const Vec3& p : file.points) text += number(p.x) + " " + number(p.y) + " " + number(p.z) + "\n";
    return text;
}
