// The levels for scaling measurements: they read back without damage, and a
// camera at the spawn point sees the same faces however large the grid
// grows, while the level grows with the grid. Also: lighting a face with
// only the lights and rooms near it gives exactly what the whole scene gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bsp/facepasses.h"
#include "bsp/leveldata.h"
#include "bsp/spawnpoints.h"
#include "levelgen/gridlevel.h"
#include "levelgen/levelbuilder.h"
#include "levelgen/lighting.h"

namespace {

struct Seen {
    size_t faces = 0;          // in the level
    int32_t visibleFaces = 0;  // from the spawn point
    std::string log;           // what reading printed
};

Seen readGrid(int roomsPerSide) {
    GridLevelParams params;
    params.roomsPerSide = roomsPerSide;
    params.faceSize = 256;
    const std::vector<uint8_t> bytes = buildLevel(gridLevel(params)).build();
    BspLevelData level;
    Lump<BspTexture> textures;
    Lump<BspLightmap> lightmaps;
    testing::internal::CaptureStdout();
    readLevelFile({bytes.data(), bytes.size()}, level, textures, lightmaps);
    readLump({bytes.data(), bytes.size()}, LUMP_ENTITIES, level.entities);
    Seen seen;
    seen.log = testing::internal::GetCapturedStdout();
    seen.faces = level.faces.records.size();

    const std::vector<SpawnPoint> spawns = spawnPoints(entityText(level.entities));
    EXPECT_EQ(spawns.size(), 1u);
    if (spawns.empty()) return seen;
    const Matrix4 eye = spawnCamera(spawns[0], 40);
    const std::vector<uint8_t> facts(level.faces.records.size(), FACE_HAS_MATERIAL);
    std::vector<uint32_t> drawn;
    FaceSchedule schedule;
    scheduleFacePasses(level, facts, Vec3(eye.col[3].x, eye.col[3].y, eye.col[3].z), PassCounters(), drawn,
                       schedule);
    EXPECT_GE(schedule.viewCluster, 0);
    seen.visibleFaces = schedule.faces;
    return seen;
}

TEST(GridLevel, TheSpawnSeesTheSameFacesHoweverLargeTheGrid) {
    const Seen five = readGrid(5), nine = readGrid(9);
    for (const Seen* s : {&five, &nine}) EXPECT_EQ(s->log, "IBSP version46\n") << "nothing to repair";
    EXPECT_GT(nine.faces, 3 * five.faces);
    EXPECT_GT(five.visibleFaces, 0);
    EXPECT_EQ(nine.visibleFaces, five.visibleFaces);
    EXPECT_LT(static_cast<size_t>(five.visibleFaces), five.faces / 4);
}

TEST(GridLevel, NearbyLightsAndRoomsLightAFaceExactlyAsTheWholeScene) {
    GridLevelParams params;
    params.roomsPerSide = 4;
    const LevelDesc desc = gridLevel(params);
    LightingScene whole;
    whole.lights = desc.lights;
    for (const Room& r : desc.rooms) whole.space.push_back(r.box);
    for (int c = 0; c < 3; ++c) whole.ambient[c] = desc.params.ambient[c];

    // Floors, walls, a corridor floor and a ceiling far from the first
    // room, each sampled at its corners, edges and middle.
    const struct {
        float lo[3], hi[3], normal[3];
    } faces[] = {
        {{0, 0, 1}, {512, 512, 1}, {0, 0, 1}},
        {{1151, 0, 0}, {1151, 1024, 256}, {-1, 0, 0}},
        {{1024, 448, 1}, {1152, 576, 1}, {0, 0, 1}},
        {{2304, 2304, 255}, {3328, 3328, 255}, {0, 0, -1}},
        {{0, 1151, 0}, {1024, 1151, 256}, {0, -1, 0}},
    };
    for (const auto& f : faces) {
        const LightingScene near = sceneNear(whole, f.lo, f.hi);
        EXPECT_LT(near.lights.size(), whole.lights.size());
        for (float a : {0.0f, 0.25f, 0.5f, 1.0f}) {
            for (float b : {0.0f, 0.5f, 1.0f}) {
                float p[3];
                for (int i = 0; i < 3; ++i) p[i] = f.lo[i] + (i == 1 ? b : a) * (f.hi[i] - f.lo[i]);
                float expected[3], actual[3];
                lightPoint(whole, p, f.normal, expected);
                lightPoint(near, p, f.normal, actual);
                EXPECT_EQ(std::memcmp(expected, actual, sizeof expected), 0) << p[0] << " " << p[1] << " " << p[2];
            }
        }
    }
}

}  // namespace
