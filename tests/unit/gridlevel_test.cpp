// The levels for scaling measurements: they read back without damage, and a
// camera at the spawn point sees the same faces however large the grid
// grows, while the level grows with the grid; every room has curved
// surfaces that tessellate cleanly and face into it; the mixed variant differs
// only in which material and lightmap page each face takes. Also: lighting a face with
// only the lights and rooms near it gives exactly what the whole scene gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bsp/facepasses.h"
#include "bsp/leveldata.h"
#include "bsp/patches.h"
#include "bsp/spawnpoints.h"
#include "client/camera.h"
#include "levelgen/gridlevel.h"
#include "levelgen/levelbuilder.h"
#include "levelgen/lighting.h"

namespace {

struct Seen {
    size_t faces = 0;          // in the level
    int32_t visibleFaces = 0;  // from the spawn point
    std::string log;           // what reading printed
};

// Builds a grid level in memory, reads it back as if from a file, and schedules its faces as seen
// from the spawn point. A failed expectation here is recorded against the running test, and the
// caller compares what is returned.
Seen readGrid(int roomsPerSide) {
    GridLevelParams params;
    params.roomsPerSide = roomsPerSide;
    params.faceSize = 256;
    const std::vector<uint8_t> bytes = buildLevel(gridLevel(params)).build();
    BspLevelData level;
    Lump<BspTexture> textures;
    Lump<BspLightmap> lightmaps;
    // Capturing starts before the first read and ends after the entity lump, so a message about
    // damage in either read ends up in the log.
    testing::internal::CaptureStdout();
    readLevelFile({bytes.data(), bytes.size()}, level, textures, lightmaps);
    readLump({bytes.data(), bytes.size()}, LUMP_ENTITIES, level.entities);
    Seen seen;
    seen.log = testing::internal::GetCapturedStdout();
    seen.faces = level.faces.records.size();

    const std::vector<SpawnPoint> spawns = spawnPoints(entityText(level.entities));
    EXPECT_EQ(spawns.size(), 1u);
    // A function that returns a value cannot use ASSERT, so it leaves by hand before spawns[0] is
    // touched. The visible count is then 0, which the caller's check of the five-room grid
    // rejects.
    if (spawns.empty()) return seen;
    const Matrix4 eye = spawnCamera(spawns[0], 40);
    // No materials are loaded here, so every face is simply flagged as having one.
    const std::vector<uint8_t> facts(level.faces.records.size(), FACE_HAS_MATERIAL);
    std::vector<uint32_t> drawn;
    FaceSchedule schedule;
    // The last column of the camera matrix holds the eye's position. That is all the schedule gets
    // from the camera: no view direction goes in, so the count does not depend on where the camera
    // looks.
    scheduleFacePasses(level, facts, Vec3(eye.col[3].x, eye.col[3].y, eye.col[3].z), PassCounters(), drawn,
                       schedule);
    EXPECT_GE(schedule.viewCluster, 0);
    seen.visibleFaces = schedule.faces;
    return seen;
}

TEST(GridLevel, TheSpawnSeesTheSameFacesHoweverLargeTheGrid) {
    const Seen five = readGrid(5), nine = readGrid(9);
    // The version line must be the whole log, since a report of anything repaired would add text
    // to it.
    for (const Seen* s : {&five, &nine}) EXPECT_EQ(s->log, "IBSP version46\n") << "nothing to repair";
    // The grids have 25 and 81 rooms, 3.24 times as many, so the face count should more than
    // triple while the count seen from the spawn stays equal.
    EXPECT_GT(nine.faces, 3 * five.faces);
    EXPECT_GT(five.visibleFaces, 0);
    EXPECT_EQ(nine.visibleFaces, five.visibleFaces);
    // Without this bound, a schedule that lists the entire level could go unnoticed. At most a
    // quarter of even the smaller grid may be visible.
    EXPECT_LT(static_cast<size_t>(five.visibleFaces), five.faces / 4);
}

TEST(GridLevel, EveryRoomHasCurvesThatTessellateCleanlyAndFaceIntoIt) {
    GridLevelParams params;
    // Two rooms per side make four rooms, which is the 4 in the expected number of surfaces.
    params.roomsPerSide = 2;
    const LevelDesc desc = gridLevel(params);
    const std::vector<uint8_t> bytes = buildLevel(desc).build();
    BspLevelData level;
    Lump<BspTexture> textures;
    Lump<BspLightmap> lightmaps;
    testing::internal::CaptureStdout();
    readLevelFile({bytes.data(), bytes.size()}, level, textures, lightmaps);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "IBSP version46\n");

    const TessellatedPatches patches = tessellatePatches(level.faces.records, level.vertexes.records);
    // The damage report goes to standard output, so an empty capture means that no patch had
    // anything to report.
    testing::internal::CaptureStdout();
    reportPatchDamage(patches.damage);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(patches.surfaces.size(), 2u * 4u) << "a column and a canopy per room";

    // Counts how many times the leaves list each face. A patch with a count of zero could not be
    // found by going through the leaves.
    std::vector<int> listed(level.faces.records.size(), 0);
    for (int32_t f : level.leaffaces.records) ++listed[static_cast<size_t>(f)];
    bool bentOneWay = false, bentBothWays = false;
    for (const PatchSurface& s : patches.surfaces) {
        const BspFace& face = level.faces.records[static_cast<size_t>(s.face)];
        EXPECT_GT(listed[static_cast<size_t>(s.face)], 0) << "face " << s.face << " is in no leaf";
        EXPECT_GE(face.lightmap, 0);
        // A direction without a bend needs only its two edge rows, so a surface with many columns
        // and 2 rows curves one way. More than 2 in both directions means that it curves both
        // ways. Each kind has to turn up at least once.
        bentOneWay = bentOneWay || (s.columns > 3 && s.rows == 2);
        bentBothWays = bentBothWays || (s.columns > 2 && s.rows > 2);
        // Inside one room, normals towards the room's middle, and every
        // triangle clockwise seen from where its normals point, as walls are.
        const BspVertex* v = &patches.vertices[static_cast<size_t>(s.firstVertex)];
        // The room is found by the x and y of the surface's first vertex alone. Height is left to
        // the bounds check below, which tests every triangle corner on all three axes.
        const Room* room = nullptr;
        for (const Room& r : desc.rooms) {
            if (v[0].position[0] >= r.box.lo[0] && v[0].position[0] <= r.box.hi[0] &&
                v[0].position[1] >= r.box.lo[1] && v[0].position[1] <= r.box.hi[1]) {
                room = &r;
            }
        }
        ASSERT_NE(room, nullptr);
        float middle[3];
        for (int k = 0; k < 3; ++k) middle[k] = static_cast<float>(room->box.lo[k] + room->box.hi[k]) / 2;
        // Takes the vertex at the middle row and column: with 9 columns and 2 rows that is index 1
        // * 9 + 4 = 13.
        const BspVertex& centre = v[(s.rows / 2) * s.columns + s.columns / 2];
        float towardsMiddle = 0;
        // Sums the dot product of the normal and the direction to the room's middle. It is
        // positive when the normal points to that side.
        for (int k = 0; k < 3; ++k) towardsMiddle += centre.normal[k] * (middle[k] - centre.position[k]);
        EXPECT_GT(towardsMiddle, 0.0f) << "face " << s.face;
        for (int32_t t = 0; t < s.indexCount; t += 3) {
            // The indices count from the surface's own first vertex, so they are looked up through
            // v and not in the shared vertex array.
            const uint32_t* tri = &patches.indices[static_cast<size_t>(s.firstIndex + t)];
            const float *a = v[tri[0]].position, *b = v[tri[1]].position, *c = v[tri[2]].position;
            float u[3], w[3];
            for (int k = 0; k < 3; ++k) {
                u[k] = b[k] - a[k];
                w[k] = c[k] - a[k];
            }
            // The cross product of two edges points to the side from which the triangle runs
            // counterclockwise. For a clockwise triangle it therefore opposes the vertex normal,
            // and the dot product below is negative. A triangle without area gives 0 and fails the
            // strict comparison too.
            const float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
            float alongNormal = 0;
            for (int k = 0; k < 3; ++k) alongNormal += n[k] * v[tri[0]].normal[k];
            EXPECT_LT(alongNormal, 0.0f) << "face " << s.face << " triangle " << t / 3;
            for (const float* p : {a, b, c}) {
                for (int k = 0; k < 3; ++k) {
                    EXPECT_GE(p[k], static_cast<float>(room->box.lo[k]));
                    EXPECT_LE(p[k], static_cast<float>(room->box.hi[k]));
                }
            }
        }
    }
    EXPECT_TRUE(bentOneWay);
    EXPECT_TRUE(bentBothWays);
}

TEST(GridLevel, NearbyLightsAndRoomsLightAFaceExactlyAsTheWholeScene) {
    GridLevelParams params;
    params.roomsPerSide = 4;
    const LevelDesc desc = gridLevel(params);
    // The full scene is put together from the level's own description: all its lights, every
    // room's box as open space, and the ambient light.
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
        // Some lights must really have been dropped, or comparing the two scenes would prove
        // nothing.
        EXPECT_LT(near.lights.size(), whole.lights.size());
        for (float a : {0.0f, 0.25f, 0.5f, 1.0f}) {
            for (float b : {0.0f, 0.5f, 1.0f}) {
                float p[3];
                // The y coordinate follows b, and x and z follow a. On the first floor, a = 0.25
                // and b = 0.5 give the point (128, 256, 1).
                for (int i = 0; i < 3; ++i) p[i] = f.lo[i] + (i == 1 ? b : a) * (f.hi[i] - f.lo[i]);
                float expected[3], actual[3];
                lightPoint(whole, p, f.normal, expected);
                lightPoint(near, p, f.normal, actual);
                // Compares the bits, with no tolerance. Float sums depend on their order, so the
                // nearby scene must also add up its lights in an order that gives the same
                // rounding.
                EXPECT_EQ(std::memcmp(expected, actual, sizeof expected), 0) << p[0] << " " << p[1] << " " << p[2];
            }
        }
    }
}

// Of the consecutive faces in the spawn's schedule, the share that differ in
// material, and the share that differ in lightmap page.
TEST(GridLevel, MixedGridChangesMaterialAndLightmapFromFaceToFaceAndNothingElse) {
    // Index 0 is the plain grid and 1 the mixed one. Both levels outlive the loop because they are
    // compared with each other after it.
    BspLevelData levels[2];
    double materialChanges[2] = {0.0, 0.0}, lightmapChanges[2] = {0.0, 0.0};
    for (int mixed = 0; mixed < 2; ++mixed) {
        GridLevelParams params;
        params.roomsPerSide = 3;
        params.mixed = mixed == 1;
        const std::vector<uint8_t> bytes = buildLevel(gridLevel(params)).build();
        BspLevelData& level = levels[mixed];
        Lump<BspTexture> textures;
        Lump<BspLightmap> lightmaps;
        testing::internal::CaptureStdout();
        readLevelFile({bytes.data(), bytes.size()}, level, textures, lightmaps);
        readLump({bytes.data(), bytes.size()}, LUMP_ENTITIES, level.entities);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "IBSP version46\n") << "nothing to repair";
        const std::vector<SpawnPoint> spawns = spawnPoints(entityText(level.entities));
        ASSERT_EQ(spawns.size(), 1u);
        const Matrix4 eye = spawnCamera(spawns[0], 40);
        const std::vector<uint8_t> facts(level.faces.records.size(), FACE_HAS_MATERIAL);
        std::vector<uint32_t> drawn;
        FaceSchedule schedule;
        scheduleFacePasses(level, facts, Vec3(eye.col[3].x, eye.col[3].y, eye.col[3].z), PassCounters(), drawn,
                           schedule);
        // Enough entries make the shares meaningful, and the division by the number of pairs below
        // can never be a division by zero.
        ASSERT_GT(schedule.entries.size(), 100u);
        int materialPairs = 0, lightmapPairs = 0;
        for (size_t i = 1; i < schedule.entries.size(); ++i) {
            const BspFace& a = level.faces.records[static_cast<size_t>(schedule.entries[i - 1].face)];
            const BspFace& b = level.faces.records[static_cast<size_t>(schedule.entries[i].face)];
            // Each comparison adds 0 or 1. With 201 entries there are 200 pairs, and 30 changes of
            // material among them give a share of 0.15.
            materialPairs += a.texture != b.texture;
            lightmapPairs += a.lightmap != b.lightmap;
        }
        const double pairs = static_cast<double>(schedule.entries.size() - 1);
        materialChanges[mixed] = materialPairs / pairs;
        lightmapChanges[mixed] = lightmapPairs / pairs;
    }
    EXPECT_LT(materialChanges[0], 0.2) << "the plain grid keeps long runs";
    EXPECT_LT(lightmapChanges[0], 0.2);
    EXPECT_GT(materialChanges[1], 0.6) << "the mixed grid changes at most faces";
    EXPECT_GT(lightmapChanges[1], 0.6);

    // The same faces in the same places, seen from the same side.
    const BspLevelData& plain = levels[0];
    const BspLevelData& mixed = levels[1];
    // The loops below index both levels by the plain one's counts, so a difference in size has to
    // end the test here.
    ASSERT_EQ(mixed.faces.records.size(), plain.faces.records.size());
    ASSERT_EQ(mixed.vertexes.records.size(), plain.vertexes.records.size());
    // The index lists must match in full. Vertices and faces are compared field by field instead,
    // since the faces' materials and lightmap pages are meant to differ.
    EXPECT_EQ(mixed.meshverts.records, plain.meshverts.records);
    EXPECT_EQ(mixed.leaffaces.records, plain.leaffaces.records);
    for (size_t v = 0; v < plain.vertexes.records.size(); ++v) {
        const BspVertex& a = plain.vertexes.records[v];
        const BspVertex& b = mixed.vertexes.records[v];
        EXPECT_EQ(std::memcmp(a.position, b.position, sizeof a.position), 0) << v;
        EXPECT_EQ(std::memcmp(a.normal, b.normal, sizeof a.normal), 0) << v;
    }
    for (size_t f = 0; f < plain.faces.records.size(); ++f) {
        EXPECT_EQ(mixed.faces.records[f].type, plain.faces.records[f].type) << f;
        // Only the sign is compared: the page may change, but a face with no lightmap in one grid
        // must have none in the other.
        EXPECT_EQ(mixed.faces.records[f].lightmap < 0, plain.faces.records[f].lightmap < 0) << f;
    }
}

}  // namespace
