#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "bsp/bspwriter.h"
#include "bsp/facepasses.h"
#include "bsp/leveldata.h"

namespace {

// Three leaves split by the planes x = 0 and x = 100:
//   leaf 0 (x <= 0) cluster 0, sees clusters 0 and 1;
//   leaf 1 (0 < x <= 100) cluster 1, sees only itself;
//   leaf 2 (x > 100) no cluster.
// Textures: 0 wall, 1 glass (transparent), 2 project, 3 noshader.
enum { WALL, GLASS, PROJECT, NOSHADER };

BspFace face(int32_t texture, int32_t type = FACE_POLYGON) {
    BspFace f = {};
    f.texture = texture;
    f.type = type;
    f.numVertices = 3;
    f.numMeshverts = 3;
    f.lightmap = -1;
    return f;
}

BspLeaf leaf(int32_t cluster, int32_t first, int32_t count) {
    BspLeaf l = {};
    l.cluster = cluster;
    l.firstLeafFace = first;
    l.numLeafFaces = count;
    return l;
}

BspWriter fixture(bool withVisibility) {
    BspWriter w;
    for (const char* name : {"wall", "glass", "project", "noshader"}) w.textures.push_back(BspWriter::makeTexture(name));
    w.planes = {{{1, 0, 0}, 0}, {{1, 0, 0}, 100}};
    w.nodes = {{0, 1, -1, {0, 0, 0}, {0, 0, 0}}, {1, -3, -2, {0, 0, 0}, {0, 0, 0}}};
    w.vertexes.resize(3);
    w.meshverts = {0, 1, 2};
    //         0           1            2           3          4                5
    w.faces = {face(WALL), face(GLASS), face(WALL), face(WALL), face(WALL, 2), face(WALL, 3),
               //   6              7           8              9               10
               face(WALL, 4), face(WALL), face(PROJECT), face(NOSHADER), face(GLASS)};
    w.leaffaces = {0, 1, 2, 8, 9,            // leaf 0
                   1, 2, 3, 4, 5, 6, 10,     // leaf 1
                   7};                       // leaf 2
    w.leafs = {leaf(0, 0, 5), leaf(1, 5, 7), leaf(-1, 12, 1)};
    if (withVisibility) {
        w.visHeader = {2, 1};
        w.visBits.assign(2, 0);
        w.setVisible(0, 0);
        w.setVisible(0, 1);
        w.setVisible(1, 1);
    }
    return w;
}

struct Level {
    BspLevelData data;
    std::vector<uint8_t> facts;
    std::vector<uint32_t> drawn;
    FaceSchedule schedule;

    explicit Level(const BspWriter& writer) {
        const std::vector<uint8_t> bytes = writer.build();
        Lump<BspTexture> textures;
        Lump<BspLightmap> lightmaps;
        testing::internal::CaptureStdout();
        readLevelFile(BspFileBytes{bytes.data(), bytes.size()}, data, textures, lightmaps);
        testing::internal::GetCapturedStdout();
        const uint8_t byTexture[] = {FACE_HAS_MATERIAL, FACE_HAS_MATERIAL | FACE_TRANSPARENT,
                                     FACE_HAS_MATERIAL | FACE_PROJECT, 0};
        for (const BspFace& f : data.faces.records) facts.push_back(byTexture[f.texture]);
    }

    // The faces in drawing order (consecutive passes of one face count once).
    std::vector<int32_t> faces(Vec3 view, PassCounters counters = {1, 0, 0}, const Vec3* lockedAt = nullptr) {
        scheduleFacePasses(data, facts, view, counters, drawn, schedule, false, nullptr, lockedAt);
        std::vector<int32_t> out;
        forEachPass(schedule, [&](const FacePass& p) {
            if (out.empty() || out.back() != p.face) out.push_back(p.face);
        });
        return out;
    }
};

TEST(FacePasses, VisibleLeavesOpaqueFirstEachFaceOnce) {
    const struct {
        const char* what;
        bool visibility;
        Vec3 view;
        std::vector<int32_t> faces;
    } cases[] = {
        // Leaf 2 is not drawn from a cluster even where its faces could be seen.
        {"cluster 0 sees leaves 0 and 1", true, {-50, 0, 0}, {0, 2, 8, 3, 1, 10}},
        {"cluster 1 sees only leaf 1", true, {50, 0, 0}, {2, 3, 1, 10}},
        {"no view cluster: every leaf", true, {200, 0, 0}, {0, 2, 8, 3, 7, 1, 10}},
        {"no visibility data: every leaf", false, {-50, 0, 0}, {0, 2, 8, 3, 7, 1, 10}},
    };
    for (const auto& c : cases) {
        Level level(fixture(c.visibility));
        EXPECT_EQ(level.faces(c.view), c.faces) << c.what;
        EXPECT_EQ(level.schedule.passes, static_cast<int64_t>(c.faces.size())) << c.what;
        EXPECT_EQ(level.schedule.faces, static_cast<int32_t>(c.faces.size())) << c.what;
        // A second frame starts from a clean bitset and gives the same.
        EXPECT_EQ(level.faces(c.view), c.faces) << c.what << ", second frame";
    }
}

// A visible set locked at a point: from wherever the camera is, the level
// draws what it draws from that point, and says which leaf and cluster that
// was taken from.
TEST(FacePasses, ALockedVisibleSetIsTheOneOfItsPointWhereverTheViewIs) {
    const Vec3 points[] = {{-50, 0, 0}, {50, 0, 0}, {200, 0, 0}};
    for (bool visibility : {true, false})
        for (const Vec3& lockedAt : points) {
            Level level(fixture(visibility));
            const std::vector<int32_t> fromThere = level.faces(lockedAt);
            const FaceSchedule there = level.schedule;
            for (const Vec3& view : points) {
                const std::string what = "locked at x " + std::to_string(lockedAt.x) + ", view at x " +
                                         std::to_string(view.x) + (visibility ? "" : ", no visibility");
                EXPECT_EQ(level.faces(view, {1, 0, 0}, &lockedAt), fromThere) << what;
                EXPECT_EQ(level.schedule.viewLeaf, there.viewLeaf) << what;
                EXPECT_EQ(level.schedule.viewCluster, there.viewCluster) << what;
                EXPECT_EQ(level.schedule.leaves, there.leaves) << what;
                EXPECT_EQ(level.schedule.viewPoint.x, view.x) << what;
            }
        }
}

// What F3 and the benchmark count: the leaves walked, the clusters seen of
// all, and the cluster each face is shown in.
TEST(FacePasses, LeavesAndClustersCounted) {
    const struct {
        bool visibility;
        Vec3 view;
        int32_t leaves, visibleClusters;
    } cases[] = {
        {true, {-50, 0, 0}, 2, 2},  // cluster 0 sees 0 and 1
        {true, {50, 0, 0}, 1, 1},   // cluster 1 sees itself
        {true, {200, 0, 0}, 3, 2},  // no cluster: every leaf
        // Without visibility, validation leaves no leaf a cluster.
        {false, {-50, 0, 0}, 3, 0},
    };
    for (const auto& c : cases) {
        Level level(fixture(c.visibility));
        level.faces(c.view);
        EXPECT_EQ(level.schedule.leaves, c.leaves) << c.view.x;
        EXPECT_EQ(clusterCount(level.data), c.visibility ? 2 : 0) << c.view.x;
        EXPECT_EQ(visibleClusterCount(level.data, level.schedule.viewCluster), c.visibleClusters) << c.view.x;
    }
    Level level(fixture(true));
    // A cluster beyond the vectors sees everything, as the schedule draws it.
    EXPECT_EQ(visibleClusterCount(level.data, 7), 2);
    EXPECT_EQ(faceClusters(level.data), (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 1, -1, 0, 0, 1}));
    // Counted from the leaves without vectors; a damaged leaf naming the
    // largest cluster does not overflow the count.
    level.data.visibility = BspVisData();
    EXPECT_EQ(clusterCount(level.data), 2);
    level.data.leafs.records[2].cluster = INT32_MAX;
    EXPECT_EQ(clusterCount(level.data), INT32_MAX);
    EXPECT_EQ(faceClusters(level.data)[7], INT32_MAX);
}

TEST(FacePasses, OnlyPolygonsWithAMaterialAreDrawn) {
    // Face 3 (a wall polygon, leaf 1) with each other type, from cluster 1.
    for (int32_t type : {0, 2, 3, 4, 5, -1}) {
        Level level(fixture(true));
        level.data.faces.records[3].type = type;
        EXPECT_EQ(level.faces({50, 0, 0}), (std::vector<int32_t>{2, 1, 10})) << "type " << type;
    }
    // Missing facts mean no material.
    Level level(fixture(true));
    level.facts.resize(3);
    EXPECT_EQ(level.faces({50, 0, 0}), (std::vector<int32_t>{2, 1}));
}

TEST(FacePasses, ProjectFacesGetAGridOfPassesAndLeaveTheCounters) {
    struct Pass {
        int32_t face, x, y;
        bool operator==(const Pass& o) const { return face == o.face && x == o.x && y == o.y; }
    };
    const struct {
        PassCounters start;
        std::vector<Pass> passes;
        PassCounters end;
    } cases[] = {
        {{2, 7, 9},
         {{0, 7, 9}, {2, 7, 9}, {8, 0, 0}, {8, 0, 1}, {8, 1, 0}, {8, 1, 1}, {3, 2, 2}, {1, 2, 2}, {10, 2, 2}},
         {2, 2, 2}},
        {{1, 7, 9}, {{0, 7, 9}, {2, 7, 9}, {8, 0, 0}, {3, 1, 1}, {1, 1, 1}, {10, 1, 1}}, {1, 1, 1}},
        // No passes at all; only manipX is reset.
        {{0, 7, 9}, {{0, 7, 9}, {2, 7, 9}, {3, 0, 9}, {1, 0, 9}, {10, 0, 9}}, {0, 0, 9}},
        {{-3, 7, 9}, {{0, 7, 9}, {2, 7, 9}, {3, 0, 9}, {1, 0, 9}, {10, 0, 9}}, {-3, 0, 9}},
    };
    for (const auto& c : cases) {
        Level level(fixture(true));
        level.faces({-50, 0, 0}, c.start);
        std::vector<Pass> passes;
        forEachPass(level.schedule, [&](const FacePass& p) { passes.push_back({p.face, p.manipX, p.manipY}); });
        EXPECT_TRUE(passes == c.passes) << "divisions " << c.start.divisions;
        EXPECT_EQ(level.schedule.end.manipX, c.end.manipX) << "divisions " << c.start.divisions;
        EXPECT_EQ(level.schedule.end.manipY, c.end.manipY) << "divisions " << c.start.divisions;
    }
    // Without a "project" face the counters pass through untouched.
    Level level(fixture(true));
    level.faces({50, 0, 0}, {2, 7, 9});
    EXPECT_EQ(level.schedule.end.manipX, 7);
    EXPECT_EQ(level.schedule.end.manipY, 9);
}

TEST(FacePasses, AHugeGridStaysOneEntryPerFace) {
    // Holding Right long enough gives grids like this one: a million passes
    // per axis must not cost memory per pass.
    Level level(fixture(true));
    scheduleFacePasses(level.data, level.facts, {-50, 0, 0}, {1000000, 7, 9}, level.drawn, level.schedule);
    const FaceSchedule& schedule = level.schedule;
    ASSERT_EQ(schedule.entries.size(), 6u);
    EXPECT_LE(schedule.entries.capacity(), 16u);
    EXPECT_EQ(schedule.passes, 5 + 1000000LL * 1000000LL);
    const ScheduledFace& project = schedule.entries[2];
    EXPECT_EQ(project.face, 8);
    EXPECT_EQ(passCount(project), 1000000LL * 1000000LL);
    const FacePass last = passAt(project, passCount(project) - 1);
    EXPECT_EQ(last.manipX, 999999);
    EXPECT_EQ(last.manipY, 999999);
    const FacePass second = passAt(project, 1);
    EXPECT_EQ(second.manipX, 0);
    EXPECT_EQ(second.manipY, 1);
    const FacePass after = passAt(schedule.entries[3], 0);
    EXPECT_EQ(after.manipX, 1000000);
    EXPECT_EQ(after.manipY, 1000000);
    EXPECT_EQ(schedule.end.manipX, 1000000);
}

TEST(FacePasses, FindLeafWalksTheTreeAndPointsOnAPlaneGoBack) {
    Level level(fixture(true));
    const struct {
        Vec3 point;
        int32_t leaf;
    } cases[] = {
        {{-0.001f, 5, 5}, 0}, {{0, 0, 0}, 0}, {{0.001f, 0, 0}, 1}, {{100, 0, 0}, 1}, {{100.01f, 0, 0}, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(findLeaf(level.data, c.point), c.leaf) << c.point.x;
}

TEST(FacePasses, EmptyOrDamagedRecordsDrawNothingOutsideTheirArrays) {
    BspLevelData empty;
    std::vector<uint32_t> drawn;
    FaceSchedule schedule;
    EXPECT_EQ(findLeaf(empty, {0, 0, 0}), -1);
    scheduleFacePasses(empty, {}, {0, 0, 0}, {2, 0, 0}, drawn, schedule);
    EXPECT_TRUE(schedule.entries.empty());
    EXPECT_EQ(schedule.passes, 0);
    EXPECT_EQ(schedule.viewCluster, -1);

    // Records that never went through validation: a node cycle, a plane
    // beyond the planes, leaf ranges and face indices beyond their lumps.
    Level level(fixture(true));
    level.data.nodes.records[1].front = 0;
    level.data.nodes.records[1].back = 0;
    EXPECT_EQ(findLeaf(level.data, {50, 0, 0}), -1);
    level.data.nodes.records[0].plane = 5;
    EXPECT_EQ(findLeaf(level.data, {-50, 0, 0}), -1);
    level.data.leafs.records[0].numLeafFaces = 100;
    level.data.leaffaces.records[5] = 1000;
    level.data.leaffaces.records[6] = -2;
    EXPECT_EQ(level.faces({-50, 0, 0}), (std::vector<int32_t>{3, 7, 10}));

    EXPECT_FALSE(clusterVisible(level.data.visibility, 0, 100));
    EXPECT_FALSE(clusterVisible(level.data.visibility, 5, 0));
    EXPECT_FALSE(clusterVisible(level.data.visibility, -1, 0));
    EXPECT_TRUE(clusterVisible(level.data.visibility, 0, 1));
    EXPECT_FALSE(clusterVisible(level.data.visibility, 1, 0));
}

}  // namespace
