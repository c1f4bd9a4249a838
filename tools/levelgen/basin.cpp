/*
 * Describes one level as plain data and turns that description into the files to be written.
 * basinLevel() states textures, rooms, panel, sheets and lights by hand, with small helpers that
 * only fill structs. basinFiles() calls it once for the portal text and once for the map, so it
 * must return the same description each time or the two files would disagree. The images are made
 * separately from colour pairs and do not depend on the description.
 */
#include "levelgen/basin.h"

#include "levelgen/images.h"
#include "levelgen/levelbuilder.h"
#include "levelgen/portalwriter.h"
#include "levelgen/proceduralimages.h"

namespace {

// These values index the texture list in basinLevel(), so both must keep the same order: Project
// is 5, the sixth entry there. Insert a new texture at the same place in both.
enum BasinTexture { Wall, Floor, Ceiling, PoolTile, Water, Project, NoShader };

Room room(const IntBox& box, int cluster, int walls, int floor, int ceiling) {
    Room r;
    r.box = box;
    r.cluster = cluster;
    // Sides 0 to 3 are the low and high x and y faces, the upright walls; 4 is the low z face and
    // 5 the high one.
    for (int side = 0; side < 4; ++side) r.texture[side] = walls;
    r.texture[4] = floor;
    r.texture[5] = ceiling;
    return r;
}

// The meaning of u and v turns with the axis: y and z for axis 0, z and x for axis 1, x and y for
// axis 2.
IntRect rect(int axis, int at, int u0, int v0, int u1, int v1) {
    IntRect r;
    r.axis = axis;
    r.at = at;
    r.lo[0] = u0;
    r.lo[1] = v0;
    r.hi[0] = u1;
    r.hi[1] = v1;
    return r;
}

PointLight light(float x, float y, float z, float r, float g, float b, float radius) {
    PointLight l;
    l.origin[0] = x;
    l.origin[1] = y;
    l.origin[2] = z;
    l.color[0] = r;
    l.color[1] = g;
    l.color[2] = b;
    l.radius = radius;
    return l;
}

TilePattern tiles(int w, int h, int shift, int grout, const float tile[3],
                  const float groutColor[3], float variation, float grain, uint32_t seed) {
    TilePattern p;
    p.tileWidth = w;
    p.tileHeight = h;
    p.rowShift = shift;
    p.groutWidth = grout;
    for (int c = 0; c < 3; ++c) {
        p.tileColor[c] = tile[c];
        p.groutColor[c] = groutColor[c];
    }
    p.tileVariation = variation;
    p.grain = grain;
    p.seed = seed;
    return p;
}

NoisePattern noise(int cells, const float dark[3], const float lightColor[3], uint32_t seed) {
    NoisePattern p;
    p.cells = cells;
    for (int c = 0; c < 3; ++c) {
        p.dark[c] = dark[c];
        p.light[c] = lightColor[c];
    }
    p.seed = seed;
    return p;
}

GeneratedFile imageFile(const char* path, const RgbImage& image) {
    return {path, encodeTga(image)};
}

}  // namespace

// Neighbouring rooms share a plane exactly: the pool's top is the hall's floor at z = -64, and the
// north corridor starts at y = 448, where the hall ends. Moving one room means moving its
// neighbours, and the sheets, panel and lights placed in it.
LevelDesc basinLevel() {
    LevelDesc d;
    d.message = "Basin";
    d.textures = {
        {"textures/basin/wall", 128},
        {"textures/basin/floor", 128},
        {"textures/basin/ceiling", 128},
        {"textures/basin/pooltile", 64},
        {"textures/basin/water", 256},
        {"textures/basin/project", 128},
        {"noshader", 128},
    };

    // Floors at z = -64 put the viewer's start at eye height.
    d.rooms = {
        room(makeBox(-384, -448, -64, 640, 448, 256), 0, Wall, Floor, Ceiling),  // main hall
        room(makeBox(128, -192, -128, 448, 192, -64), 0, PoolTile, PoolTile, PoolTile),  // pool
        room(makeBox(-256, 448, -64, -128, 960, 96), 1, Wall, Floor, Ceiling),   // corridor, north
        room(makeBox(-128, 832, -64, 512, 960, 96), 2, Wall, Floor, Ceiling),    // corridor, east
        room(makeBox(512, 704, -64, 1152, 1344, 320), 3, Wall, Floor, Ceiling),  // second hall
    };

    Panel panel;  // on the main hall's far wall (x = 640), facing the start
    panel.room = 0;
    panel.side = 1;
    // On an x wall u is y and v is z, so the panel covers y -192 to 192 and z -32 to 224, within
    // the hall's side.
    panel.lo[0] = -192;
    panel.lo[1] = -32;
    panel.hi[0] = 192;
    panel.hi[1] = 224;
    panel.texture = Project;
    d.panels = {panel};

    Sheet water;
    // The extent repeats the pool's x and y range, so the water meets all four pool walls. It lies
    // 24 units below the hall floor and 40 above the pool's bottom.
    water.rect = rect(2, -88, 128, -192, 448, 192);
    water.facing = 1;
    water.texture = Water;
    // The doorway from the main hall into the corridor, as a portal face
    // without a material.
    Sheet portal;
    // On axis 1 u is z, so the height comes first: z -64 to 96, then x -256 to -128. This is
    // exactly where the hall and the corridor touch, and must follow if either room changes.
    portal.rect = rect(1, 448, -64, -256, 96, -128);
    portal.facing = -1;
    portal.texture = NoShader;
    d.sheets = {water, portal};

    // Each origin lies inside a room. Colour parts may exceed 1, as the red of the first light
    // does.
    d.lights = {
        light(288, 0, 176, 1.25f, 1.05f, 0.80f, 420),     // above the pool
        light(560, -352, 192, 0.45f, 0.60f, 0.95f, 280),  // by the panel
        light(-288, 352, 160, 0.70f, 0.55f, 0.40f, 300),  // by the corridor door
        light(-192, 896, 40, 0.80f, 0.50f, 0.30f, 200),   // corridor bend
        light(832, 1024, 224, 0.60f, 0.90f, 0.70f, 420),  // second hall
    };

    d.spawnOrigin[2] = -40;  // a player's origin stands 24 units above the floor
    d.spawnAngle = 0;
    return d;
}

std::vector<GeneratedFile> basinFiles() {
    const float stone[3] = {0.62f, 0.56f, 0.50f}, mortar[3] = {0.30f, 0.28f, 0.26f};
    const float sand[3] = {0.66f, 0.60f, 0.50f}, grout[3] = {0.28f, 0.26f, 0.22f};
    const float plaster[3] = {0.72f, 0.72f, 0.70f}, seam[3] = {0.45f, 0.45f, 0.45f};
    const float azure[3] = {0.55f, 0.78f, 0.88f}, white[3] = {0.85f, 0.88f, 0.90f};
    const float deep[3] = {0.05f, 0.22f, 0.32f}, shallow[3] = {0.25f, 0.55f, 0.65f};
    const float pale[3] = {0.78f, 0.78f, 0.78f}, bright[3] = {0.95f, 0.95f, 0.95f};
    const float grey[3] = {0.40f, 0.40f, 0.40f}, full[3] = {1.0f, 1.0f, 1.0f};
    // Held in a named string because the begin and end iterators used below must come from the
    // same object.
    const std::string portals = portalFileText(levelPortalFile(basinLevel()));
    // The last image, detail.tga, has no entry in the level's texture list.
    return {
        {"data/maps/basin.bsp", buildLevel(basinLevel()).build()},
        {"data/maps/basin.prt", std::vector<uint8_t>(portals.begin(), portals.end())},
        imageFile("data/textures/wall.tga",
                  tileImage(tiles(32, 16, 16, 2, stone, mortar, 0.12f, 0.18f, 11))),
        imageFile("data/textures/floor.tga",
                  tileImage(tiles(32, 32, 0, 2, sand, grout, 0.10f, 0.15f, 23))),
        imageFile("data/textures/ceiling.tga",
                  tileImage(tiles(32, 32, 0, 1, plaster, seam, 0.04f, 0.10f, 31))),
        imageFile("data/textures/pooltile.tga",
                  tileImage(tiles(16, 16, 0, 2, azure, white, 0.08f, 0.06f, 41))),
        imageFile("data/textures/water.tga", noiseImage(noise(4, deep, shallow, 53))),
        imageFile("data/textures/project.tga", noiseImage(noise(8, pale, bright, 61))),
        imageFile("data/textures/detail.tga", noiseImage(noise(16, grey, full, 71))),
    };
}
