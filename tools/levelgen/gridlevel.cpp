/*
 * Lays out a square grid of rooms as a LevelDesc, computed from the GridLevelParams alone. The
 * textures are listed first, since rooms, panels, sheets and curves refer to them by index; then
 * come the rooms with their decorations and lights, and last the corridors joining neighbours.
 * Both passes place things with gridPitch and pick surfaces with textureSet, so a corridor ends
 * exactly where the next room begins and wears the surfaces of the room it starts from. Clusters
 * are numbered in the order rooms and corridors are added.
 */
#include "levelgen/gridlevel.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kCorridorLength = 128;
constexpr int kCorridorWidth = 128;
constexpr int kCorridorHeight = 160;

// The values are offsets within a texture set, so a texture's index is 3 * set + kind. kKindNames
// has to keep the same order.
enum Kind { Wall, Floor, Ceiling };
const char* const kKindNames[] = {"wall", "floor", "ceiling"};

// A horizontal rectangle: axis 2 is z, so the first extent is x and the second y.
IntRect sheetRect(int x0, int y0, int x1, int y1, int z) {
    IntRect r;
    r.axis = 2;
    r.at = z;
    r.lo[0] = x0;
    r.lo[1] = y0;
    r.hi[0] = x1;
    r.hi[1] = y1;
    return r;
}

// Decorations repeat every 2 rooms and materials every 4 along each axis, so
// the middle rooms of grids whose sizes differ by a multiple of 4 look alike.
int textureSet(int i, int j, int sets) { return (4 * (i % 4) + j % 4) % sets; }

void addPoint(Curve& c, float x, float y, float z) {
    c.points.insert(c.points.end(), {x, y, z});
}

// A half-round column standing against the low-y wall: two pieces around
// (bent one way), straight up.
Curve column(int x0, int y0, const GridLevelParams& p, int texture) {
    // In a room 1024 across and 256 high, cx is x0 + 768, r is 64 and the rings lie at z 0, 128
    // and 256. Five points on each of three rings fill the 5 by 3 grid.
    Curve c;
    c.width = 5;
    c.height = 3;
    c.texture = texture;
    const float cx = static_cast<float>(x0 + p.roomSize * 3 / 4), y = static_cast<float>(y0);
    const float r = static_cast<float>(p.roomSize / 16);
    const float around[5][2] = {{cx + r, y}, {cx + r, y + r}, {cx, y + r}, {cx - r, y + r}, {cx - r, y}};
    for (int j = 0; j < 3; ++j) {
        for (const auto& a : around) addPoint(c, a[0], a[1], static_cast<float>(p.roomHeight * j / 2));
    }
    // The level builder turns the normals towards this point, so it has to lie on the open side of
    // the curve, here out in the room at half its height.
    c.seenFrom[0] = cx;
    c.seenFrom[1] = static_cast<float>(y0 + p.roomSize / 2);
    c.seenFrom[2] = static_cast<float>(p.roomHeight / 2);
    return c;
}

// A canopy hanging from the ceiling in the high-x, high-y corner, sagging
// along both directions.
Curve canopy(int x0, int y0, const GridLevelParams& p, int texture) {
    Curve c;
    // Width and height keep the defaults of Curve, which have to be 3 by 3 to match the nine
    // points added below.
    c.texture = texture;
    const int span = p.roomSize / 4;
    const float sag = static_cast<float>(p.roomHeight / 8);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            // The middle row and the middle column each hang by sag, and the centre by both: in a
            // room 256 high the corners are at 256, the edge middles at 224 and the centre at 192.
            const float z = static_cast<float>(p.roomHeight) - (i == 1 ? sag : 0.0f) - (j == 1 ? sag : 0.0f);
            addPoint(c, static_cast<float>(x0 + p.roomSize - span + i * span / 2),
                     static_cast<float>(y0 + p.roomSize - span + j * span / 2), z);
        }
    }
    c.seenFrom[0] = static_cast<float>(x0 + p.roomSize / 2);
    c.seenFrom[1] = static_cast<float>(y0 + p.roomSize / 2);
    c.seenFrom[2] = static_cast<float>(p.roomHeight / 2);
    return c;
}

}  // namespace

// 1024 + 128 = 1152 with the default room size.
int gridPitch(const GridLevelParams& p) { return p.roomSize + kCorridorLength; }

LevelDesc gridLevel(const GridLevelParams& p) {
    LevelDesc d;
    // At least one room and one set: the set count is a divisor in the remainders below.
    const int k = std::max(p.roomsPerSide, 1);
    const int sets = std::max(p.textureSets, 1);
    const int pitch = gridPitch(p);
    d.message = "Grid " + std::to_string(k) + " x " + std::to_string(k);

    // Texture sets first, then the panel and the water.
    for (int s = 0; s < sets; ++s)
        for (const char* kind : kKindNames)
            d.textures.push_back({"textures/set" + std::to_string(s) + "/" + kind, 128});
    const int project = static_cast<int>(d.textures.size());
    d.textures.push_back({"textures/grid/project", 128});
    const int water = static_cast<int>(d.textures.size());
    d.textures.push_back({"textures/grid/water", 256});

    int cluster = 0;
    for (int i = 0; i < k; ++i) {
        for (int j = 0; j < k; ++j) {
            const int x0 = i * pitch, y0 = j * pitch;
            const int set = textureSet(i, j, sets);
            Room room;
            room.box = makeBox(x0, y0, 0, x0 + p.roomSize, y0 + p.roomSize, p.roomHeight);
            room.cluster = cluster++;
            for (int side = 0; side < 4; ++side) room.texture[side] = 3 * set + Wall;
            // The floor comes from the next set and the ceiling from the one after, wrapping
            // round: with 8 sets, set 7 gets floor texture 1 (set 0) and ceiling texture 5 (set
            // 1).
            room.texture[4] = 3 * ((set + 1) % sets) + Floor;
            room.texture[5] = 3 * ((set + 2) % sets) + Ceiling;
            if (p.mixed) {
                // Three textures further on is the same kind in the next set; wall 21 of 8 sets
                // wraps to wall 0.
                for (int side = 0; side < 6; ++side) room.altTexture[side] = (room.texture[side] + 3) % (3 * sets);
            }
            // Each cycle starts with the side's own texture, and repeats once it is longer than
            // the number of sets.
            if (p.interleave > 1) {
                for (int side = 0; side < 6; ++side)
                    for (int c = 0; c < p.interleave; ++c)
                        room.cycle[side].push_back((room.texture[side] + 3 * c) % (3 * sets));
            }
            // Added before the panel, which takes its room index from the end of the list.
            d.rooms.push_back(room);

            if ((i + j) % 2 == 0) {  // on the high-x wall, beside the door
                Panel panel;
                panel.room = static_cast<int>(d.rooms.size()) - 1;
                panel.side = 1;
                // With 1024-unit rooms the panel spans y0 + 64 to y0 + 341, clear of the door that
                // starts at y0 + 448.
                panel.lo[0] = y0 + p.roomSize / 16;
                panel.lo[1] = p.roomHeight / 8;
                panel.hi[0] = y0 + p.roomSize / 3;
                panel.hi[1] = p.roomHeight * 7 / 8;
                panel.texture = project;
                d.panels.push_back(panel);
            }
            // Here i + j is odd, so a room with water has no panel.
            if (i % 2 == 1 && j % 2 == 0) {
                Sheet sheet;
                sheet.rect = sheetRect(x0 + p.roomSize / 8, y0 + p.roomSize / 8, x0 + p.roomSize * 3 / 8,
                                       y0 + p.roomSize * 3 / 8, 8);
                sheet.facing = 1;
                sheet.texture = water;
                d.sheets.push_back(sheet);
            }

            d.curves.push_back(column(x0, y0, p, 3 * set + Wall));
            d.curves.push_back(canopy(x0, y0, p, 3 * ((set + 2) % sets) + Ceiling));

            PointLight light;
            light.origin[0] = static_cast<float>(x0 + p.roomSize / 2);
            light.origin[1] = static_cast<float>(y0 + p.roomSize / 2);
            light.origin[2] = static_cast<float>(p.roomHeight * 3 / 4);
            // Five tints, from 0 to 0.4: red falls from 1.0 to 0.6 while green and blue rise to
            // 1.0.
            const float tint = static_cast<float>(set % 5) * 0.1f;
            light.color[0] = 1.0f - tint;
            light.color[1] = 0.8f + tint * 0.5f;
            light.color[2] = 0.6f + tint;
            light.radius = static_cast<float>(p.roomSize) / 4.0f;
            d.lights.push_back(light);
        }
    }
    // Corridors towards +x and +y, centred on the walls they join.
    const int doorLo = p.roomSize / 2 - kCorridorWidth / 2;
    // A second pass, so that room i, j keeps index and cluster i * k + j and the corridors are
    // numbered after all rooms.
    for (int i = 0; i < k; ++i) {
        for (int j = 0; j < k; ++j) {
            const int x0 = i * pitch, y0 = j * pitch;
            const int set = textureSet(i, j, sets);
            const int walls = 3 * set + Wall;
            const int floor = 3 * ((set + 1) % sets) + Floor;
            const int ceiling = 3 * ((set + 2) % sets) + Ceiling;
            for (int axis = 0; axis < 2; ++axis) {
                // The last room along an axis has no neighbour there; a 3 x 3 grid gets 12
                // corridors.
                if ((axis == 0 ? i : j) + 1 >= k) continue;
                Room corridor;
                // For room 0, 0 of the default size, the corridor towards +x covers x 1024 to 1152
                // and y 448 to 576. It touches both rooms without overlapping them.
                corridor.box = axis == 0 ? makeBox(x0 + p.roomSize, y0 + doorLo, 0, x0 + pitch,
                                                   y0 + doorLo + kCorridorWidth, kCorridorHeight)
                                         : makeBox(x0 + doorLo, y0 + p.roomSize, 0,
                                                   x0 + doorLo + kCorridorWidth, y0 + pitch, kCorridorHeight);
                corridor.cluster = cluster++;
                for (int side = 0; side < 4; ++side) corridor.texture[side] = walls;
                corridor.texture[4] = floor;
                corridor.texture[5] = ceiling;
                d.rooms.push_back(corridor);
            }
        }
    }

    const int centre = k / 2;
    d.spawnOrigin[0] = centre * pitch + p.roomSize / 4;
    d.spawnOrigin[1] = centre * pitch + p.roomSize / 2;
    d.spawnOrigin[2] = 24;  // a player's origin, 24 units above the floor
    d.spawnAngle = 0;       // towards the door on the high-x wall

    d.params.maxFaceSize = p.faceSize;
    // Halves each room along x and y.
    d.params.maxLeafSize = p.roomSize / 2;
    d.params.luxelSize = 16;
    if (p.mixed) d.params.lightmapInterleave = 2;
    // Comes after the mixed case, so 4 wins when both are set.
    if (p.interleave > 1) d.params.lightmapInterleave = 4;
    return d;
}
