// Culling by the view frustum: a box is reported outside only when nothing
// in it can reach the clip volume, and the boxes that straddle a plane (the
// near plane too) are kept. Face bounds cover exactly what a face draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bsp/facebounds.h"
#include "client/fixedglstate.h"
#include "math/frustum.h"
#include "testbox.h"

namespace {

// Whether a point lands inside the clip volume, computed the way GL does.
bool pointVisible(const Matrix4& clip, float x, float y, float z) {
    double c[4];
    for (int r = 0; r < 4; ++r) c[r] = clip.at(0, r) * x + clip.at(1, r) * y + clip.at(2, r) * z + clip.at(3, r);
    return std::fabs(c[0]) <= c[3] && std::fabs(c[1]) <= c[3] && std::fabs(c[2]) <= c[3];
}

// The viewer's projection (the bundled level's, or without a far plane as
// for a named level), its base modelview and a camera at `eye` turned by
// `yaw` about +z (the camera looks along its +x).
Matrix4 viewerClip(float yaw, float ex, float ey, float ez, bool open = false) {
    Matrix4 camera = rotationZ(yaw);
    camera.col[3] = Vec4(ex, ey, ez, 1);
    Matrix4 base;
    std::memcpy(base.data(), kBaseModelview, sizeof kBaseModelview);
    const Matrix4 projection =
        open ? openPerspectiveMatrix(70.0, 4.0 / 3.0, 1.0) : perspectiveMatrix(70.0, 4.0 / 3.0, 1.0, 2048.0);
    return projection * base * rigidInverse(camera);
}

TEST(Frustum, BoxesOutsideOnePlaneAreCulledAndStraddlingOnesKept) {
    // Camera at the origin looking along +x; 70 degrees high, 4:3 wide
    // (about +-43 degrees across), near 1, far 2048.
    const Frustum f = frustumFromClipMatrix(viewerClip(0, 0, 0, 0));
    const struct {
        const char* name;
        Box3 b;
        bool outside;
    } cases[] = {
        {"ahead", box(100, -10, -10, 120, 10, 10), false},
        {"enclosing the camera", box(-50, -50, -50, 50, 50, 50), false},
        {"behind", box(-120, -10, -10, -100, 10, 10), true},
        {"straddling the +y side plane", box(100, 80, -10, 120, 120, 10), false},
        {"beyond the +y side plane", box(100, 120, -10, 120, 140, 10), true},
        {"beyond the -y side plane", box(100, -140, -10, 120, -120, 10), true},
        {"straddling the top plane", box(100, -10, 60, 120, 10, 90), false},
        {"beyond the top plane", box(100, -10, 90, 120, 10, 120), true},
        {"beyond the bottom plane", box(100, -10, -120, 120, 10, -90), true},
        {"between the eye and the near plane", box(0.1f, -0.1f, -0.1f, 0.9f, 0.1f, 0.1f), true},
        {"straddling the near plane", box(0.5f, -0.1f, -0.1f, 1.5f, 0.1f, 0.1f), false},
        {"touching the near plane", box(0.5f, -0.1f, -0.1f, 1.0f, 0.1f, 0.1f), false},
        {"a flat face straddling the near plane", box(-5, -5, -3, 5, 5, -3), false},
        {"straddling the far plane", box(2000, -10, -10, 2100, 10, 10), false},
        {"beyond the far plane", box(2100, -10, -10, 2200, 10, 10), true},
        // Past the far plane where it is inside the side plane and the
        // other way round: outside, yet beyond no single plane, so kept.
        {"outside near a corner, beyond no single plane", box(2040, 1915, -10, 2100, 1950, 10), false},
        {"empty", Box3(), true},
    };
    for (const auto& c : cases) EXPECT_EQ(boxOutsideFrustum(f, c.b), c.outside) << c.name;

    Box3 everywhere = box(-120, -10, -10, -100, 10, 10);
    const float inf[3] = {INFINITY, 0, 0};
    everywhere.add(inf);
    EXPECT_FALSE(boxOutsideFrustum(f, everywhere)) << "a non-finite point";
    Box3 withNan;
    const float nan[3] = {NAN, NAN, NAN};
    withNan.add(nan);
    EXPECT_FALSE(boxOutsideFrustum(f, withNan)) << "only a NaN point";
}

TEST(Frustum, WithoutAFarPlaneNothingAheadIsCulledOrClipped) {
    // Straight ahead at any distance a level can hold: inside the clip
    // volume, nearer points at smaller depths, and never culled; the side
    // and near planes cull as before.
    const Matrix4 clip = viewerClip(0, 0, 0, 0, true);
    const Frustum f = frustumFromClipMatrix(clip);
    double lastDepth = -1.0;
    for (const float distance : {1.5f, 100.0f, 2048.0f, 2100.0f, 10000.0f, 65536.0f, 200000.0f}) {
        EXPECT_TRUE(pointVisible(clip, distance, 0, 0)) << distance;
        const double w = clip.at(0, 3) * distance + clip.at(3, 3);
        const double z = clip.at(0, 2) * distance + clip.at(3, 2);
        EXPECT_GT(z / w, lastDepth) << distance;
        lastDepth = z / w;
        EXPECT_FALSE(boxOutsideFrustum(f, box(distance, -10, -10, distance + 100, 10, 10))) << distance;
    }
    EXPECT_TRUE(boxOutsideFrustum(f, box(-120, -10, -10, -100, 10, 10))) << "behind";
    EXPECT_TRUE(boxOutsideFrustum(f, box(5000, 8000, -10, 5100, 8100, 10))) << "beyond the +y side plane";
    EXPECT_TRUE(boxOutsideFrustum(f, box(0.1f, -0.1f, -0.1f, 0.9f, 0.1f, 0.1f))) << "before the near plane";
    // Within 2048 units depth is spread as the finite far plane spread it.
    const Matrix4 finite = viewerClip(0, 0, 0, 0);
    for (const float distance : {2.0f, 50.0f, 500.0f, 2000.0f}) {
        const auto depth = [&](const Matrix4& m) {
            return (m.at(0, 2) * distance + m.at(3, 2)) / (m.at(0, 3) * distance + m.at(3, 3));
        };
        EXPECT_NEAR(depth(clip), depth(finite), 1e-3) << distance;
    }
}

TEST(Frustum, NoCulledBoxHoldsAVisiblePointFromAnyView) {
    // Views from all around, boxes of every size around them: every point
    // of a 9 x 9 x 9 lattice in a culled box must lie outside the clip
    // volume, and every box holding a visible lattice point must be kept.
    std::mt19937 random(12);
    std::uniform_real_distribution<float> coordinate(-600, 600), size(0.01f, 400), angle(-3.2f, 3.2f);
    int culled = 0, kept = 0;
    for (int view = 0; view < 24; ++view) {
        // Every other view without a far plane.
        const Matrix4 clip =
            viewerClip(angle(random), coordinate(random), coordinate(random), coordinate(random), view % 2 == 1);
        const Frustum f = frustumFromClipMatrix(clip);
        for (int i = 0; i < 300; ++i) {
            float lo[3], hi[3];
            for (int k = 0; k < 3; ++k) {
                lo[k] = coordinate(random);
                hi[k] = lo[k] + size(random);
            }
            const Box3 b = box(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
            bool anyVisible = false;
            for (int a = 0; a < 9 && !anyVisible; ++a)
                for (int bb = 0; bb < 9 && !anyVisible; ++bb)
                    for (int c = 0; c < 9 && !anyVisible; ++c)
                        anyVisible = pointVisible(clip, lo[0] + (hi[0] - lo[0]) * a / 8, lo[1] + (hi[1] - lo[1]) * bb / 8,
                                                  lo[2] + (hi[2] - lo[2]) * c / 8);
            const bool outside = boxOutsideFrustum(f, b);
            if (anyVisible) {
                EXPECT_FALSE(outside) << "view " << view << " box " << i;
            }
            outside ? ++culled : ++kept;
        }
    }
    // Both outcomes were exercised.
    EXPECT_GT(culled, 500);
    EXPECT_GT(kept, 200);
}

BspVertex vertexAt(float x, float y, float z) {
    BspVertex v{};
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.normal[2] = 1;
    return v;
}

TEST(FaceBounds, EachFaceIsBoundedByWhatItDraws) {
    BspLevelData level;
    // Vertex 3 is named by no meshvert of face 0: it does not widen its box.
    level.vertexes.records = {vertexAt(0, 0, 0), vertexAt(10, 0, 0), vertexAt(10, 20, 5), vertexAt(900, 900, 900),
                              // a 3 x 3 patch arching up to z = 32 in the middle
                              vertexAt(0, 0, 0), vertexAt(32, 0, 64), vertexAt(64, 0, 0), vertexAt(0, 32, 0),
                              vertexAt(32, 32, 64), vertexAt(64, 32, 0), vertexAt(0, 64, 0), vertexAt(32, 64, 64),
                              vertexAt(64, 64, 0)};
    level.meshverts.records = {0, 1, 2, 0, 2, 1, 2, 7, 50};
    auto face = [](int32_t type, int32_t firstVertex, int32_t firstMeshvert, int32_t numMeshverts) {
        BspFace f{};
        f.type = type;
        f.firstVertex = firstVertex;
        f.numVertices = 4;
        f.firstMeshvert = firstMeshvert;
        f.numMeshverts = numMeshverts;
        return f;
    };
    BspFace patch = face(FACE_PATCH, 4, 0, 0);
    patch.patchSize[0] = patch.patchSize[1] = 3;
    BspFace brokenPatch = patch;
    brokenPatch.patchSize[0] = 2;
    level.faces.records = {face(FACE_POLYGON, 0, 0, 3), face(FACE_MESH, 1, 3, 3), patch, brokenPatch,
                           face(FACE_BILLBOARD, 0, 0, 0), face(FACE_POLYGON, 0, 6, 3),
                           face(FACE_POLYGON, 0, 0, 0)};
    level.vertexes.num = static_cast<int32_t>(level.vertexes.records.size());
    level.meshverts.num = static_cast<int32_t>(level.meshverts.records.size());
    level.faces.num = static_cast<int32_t>(level.faces.records.size());

    const TessellatedPatches patches = tessellatePatches(level.faces.records, level.vertexes.records);
    const std::vector<Box3> bounds = faceBounds(level, patches);
    ASSERT_EQ(bounds.size(), level.faces.records.size());
    const struct {
        int face;
        float lo[3], hi[3];
    } expected[] = {
        {0, {0, 0, 0}, {10, 20, 5}},
        {1, {10, 0, 0}, {900, 900, 900}},  // offsets from its own first vertex
        {2, {0, 0, 0}, {64, 64, 32}},      // the surface, not its control points
    };
    for (const auto& e : expected) {
        const Box3& b = bounds[static_cast<size_t>(e.face)];
        ASSERT_FALSE(b.empty()) << e.face;
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(b.lo[k], e.lo[k]) << e.face << " axis " << k;
            EXPECT_FLOAT_EQ(b.hi[k], e.hi[k]) << e.face << " axis " << k;
        }
    }
    EXPECT_TRUE(bounds[3].empty()) << "an untessellated patch draws nothing";
    EXPECT_TRUE(bounds[4].everywhere) << "a billboard has no known extent";
    // Face 5's meshverts name vertices 2, 7 and 50: the last lies outside
    // the level and is skipped, not read.
    EXPECT_FLOAT_EQ(bounds[5].lo[1], 20);
    EXPECT_FLOAT_EQ(bounds[5].hi[1], 32);
    EXPECT_FLOAT_EQ(bounds[5].hi[0], 10);
    EXPECT_TRUE(bounds[6].empty()) << "no meshverts, nothing drawn";
    level.faces.records[0].firstMeshvert = 7;
    level.faces.records[1].firstVertex = 20;
    const std::vector<Box3> damaged = faceBounds(level, patches);
    EXPECT_TRUE(damaged[0].empty());
    EXPECT_TRUE(damaged[1].empty());
}

}  // namespace
