// Tessellation of curved surfaces: the steps follow the bend, every vertex
// lies on the true surface with its attributes interpolated, pieces sharing
// an edge leave no crack, triangles face the way polygons do, and damaged
// patches are left out with one summary line per kind.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <climits>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bsp/patches.h"

// Heap bytes in use while `counting` is on, and the most they reached: the
// level budget must bound what tessellation takes, not only what it keeps.
namespace {
std::atomic<bool> counting{false};
std::atomic<int64_t> heapNow{0}, heapPeak{0};
}  // namespace

void* operator new(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) std::abort();
    if (counting) {
        const int64_t now = heapNow += static_cast<int64_t>(malloc_usable_size(p));
        int64_t peak = heapPeak;
        while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
        }
    }
    return p;
}

void operator delete(void* p) noexcept {
    if (p && counting) heapNow -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}

void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

BspVertex control(float x, float y, float z) {
    BspVertex v{};
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.texCoord[0] = x / 128.0f;
    v.texCoord[1] = y / 128.0f;
    v.lightmapCoord[0] = x / 256.0f;
    v.lightmapCoord[1] = y / 256.0f;
    v.normal[2] = 1.0f;
    for (uint8_t& c : v.color) c = 255;
    return v;
}

// A width x height grid over x = 64 * column, y = 64 * row, z from `height`.
template <typename Z>
std::vector<BspVertex> grid(int32_t width, int32_t rows, Z z) {
    std::vector<BspVertex> out;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < width; ++c) {
            out.push_back(control(64.0f * c, 64.0f * r, z(c, r)));
        }
    }
    return out;
}

float quadratic(float a, float b, float c, float t) {
    return (1 - t) * (1 - t) * a + 2 * t * (1 - t) * b + t * t * c;
}

// The patch surface at global parameters (u, v), each 0 .. pieces, straight
// from the definition: the piece's 3 x 3 controls blended along u then v.
// `piece` >= 0 takes that column of pieces whatever u is.
float surfaceZ(const std::vector<BspVertex>& c, int32_t width, float u, float v, int32_t piece = -1) {
    const int32_t pu = piece >= 0 ? piece : std::min(static_cast<int32_t>(u), (width - 1) / 2 - 1);
    const int32_t rows = static_cast<int32_t>(c.size()) / width;
    const int32_t pv = std::min(static_cast<int32_t>(v), (rows - 1) / 2 - 1);
    float along[3];
    for (int j = 0; j < 3; ++j) {
        const BspVertex* row = &c[static_cast<size_t>(2 * pv + j) * width + 2 * pu];
        along[j] = quadratic(row[0].position[2], row[1].position[2], row[2].position[2], u - pu);
    }
    return quadratic(along[0], along[1], along[2], v - pv);
}

struct Made {
    TessellatedPatches all;
    PatchSurface s;
    const BspVertex& at(int32_t i, int32_t j) const {
        return all.vertices[static_cast<size_t>(s.firstVertex + j * s.columns + i)];
    }
};

Made make(const std::vector<BspVertex>& controls, int32_t width) {
    Made m;
    m.s = tessellatePatch(controls.data(), width, static_cast<int32_t>(controls.size()) / width, m.all);
    return m;
}

// Every triangle edge inside the patch is shared by exactly two triangles,
// and the edges used once are exactly the grid's outline: a crack or a
// T-junction between pieces leaves edges used once inside.
void expectWatertight(const Made& m, const std::string& name) {
    std::map<std::pair<uint32_t, uint32_t>, int> uses;
    ASSERT_EQ(m.s.indexCount % 3, 0) << name;
    for (int32_t t = 0; t < m.s.indexCount; t += 3) {
        const uint32_t* tri = &m.all.indices[static_cast<size_t>(m.s.firstIndex + t)];
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = tri[k], b = tri[(k + 1) % 3];
            ASSERT_LT(std::max(a, b), static_cast<uint32_t>(m.s.vertexCount)) << name;
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    }
    int outline = 0;
    for (const auto& e : uses) {
        ASSERT_LE(e.second, 2) << name;
        if (e.second == 1) ++outline;
    }
    EXPECT_EQ(outline, 2 * (m.s.columns - 1) + 2 * (m.s.rows - 1)) << name;
}

TEST(Patches, StepsFollowTheBend) {
    const struct {
        float middle[3];  // between (0,0,0) and (128,0,0)
        int32_t steps;
    } cases[] = {
        // The curve's middle lies a quarter of the middle control's offset
        // (times 2) from the chord: d = z / 2; steps = ceil(sqrt(d / 2)).
        {{64, 0, 0}, 1},   // straight, evenly spaced
        {{64, 0, 4}, 1},   // d = 2: the tolerance itself
        {{64, 0, 8}, 2},   // d = 4: two chords stray 1
        {{64, 0, 18}, 3},  // d = 9: two would stray 2.25
        {{32, 0, 0}, 3},   // straight but unevenly spaced: the texture still bends
        {{64, 0, 64}, 4},  // a steep arch: d = 32, four chords stray 2
        {{64, 0, 4096}, kPatchMaxSteps},
        {{64, 0, INFINITY}, kPatchMaxSteps},
        {{64, 0, NAN}, kPatchMaxSteps},
    };
    const float a[3] = {0, 0, 0}, b[3] = {128, 0, 0};
    for (const auto& c : cases) {
        EXPECT_EQ(quadraticSteps(a, c.middle, b), c.steps) << c.middle[2];
        EXPECT_EQ(quadraticSteps(b, c.middle, a), c.steps) << c.middle[2];
    }
}

TEST(Patches, KnownPatchesLieOnTheirSurfaceWithTheStepsTheirBendNeeds) {
    const auto flat = [](int32_t, int32_t) { return 0.0f; };
    const auto archAlongU = [](int32_t c, int32_t) { return c % 2 ? 64.0f : 0.0f; };
    const auto archAlongV = [](int32_t, int32_t r) { return r % 2 ? 16.0f : 0.0f; };
    const auto dome = [](int32_t c, int32_t r) { return (c % 2 ? 32.0f : 0.0f) + (r % 2 ? 64.0f : 0.0f); };
    // Piece 0 flat, piece 1 a steep arch: the columns differ, the rows agree.
    const auto halfBent = [](int32_t c, int32_t) { return c == 3 ? 64.0f : 0.0f; };
    // Only the lower row of pieces bends along u: the upper row must cut
    // the shared edge at the same places.
    const auto lowerBent = [](int32_t c, int32_t r) { return c == 1 && r <= 1 ? 64.0f : 0.0f; };
    using ZFn = float (*)(int32_t, int32_t);
    const struct {
        const char* name;
        int32_t width, height;
        ZFn z;
        int32_t columns, rows;
    } cases[] = {
        {"flat 3 x 3", 3, 3, flat, 2, 2},
        {"flat 5 x 7", 5, 7, flat, 3, 4},
        {"bent one way (u)", 3, 3, archAlongU, 5, 2},
        {"bent one way (v)", 3, 3, archAlongV, 2, 3},
        {"bent both ways", 3, 3, dome, 4, 5},
        {"two pieces, one bent", 5, 3, halfBent, 6, 2},
        {"two rows of pieces, one bent", 3, 5, lowerBent, 5, 5},
        {"bent both ways, 2 x 2 pieces", 5, 5, dome, 7, 9},
    };
    for (const auto& c : cases) {
        const std::vector<BspVertex> controls = grid(c.width, c.height, c.z);
        const Made m = make(controls, c.width);
        ASSERT_EQ(m.s.columns, c.columns) << c.name;
        ASSERT_EQ(m.s.rows, c.rows) << c.name;
        EXPECT_EQ(m.s.vertexCount, c.columns * c.rows) << c.name;
        EXPECT_EQ(m.s.indexCount, 6 * (c.columns - 1) * (c.rows - 1)) << c.name;
        EXPECT_EQ(patchTriangleCount(controls.data(), c.width, c.height), m.s.indexCount / 3) << c.name;
        expectWatertight(m, c.name);

        // The grid's corners are the patch's corner controls, exactly.
        const int32_t last = c.width * (c.height - 1);
        EXPECT_EQ(m.at(0, 0).position[2], controls[0].position[2]) << c.name;
        EXPECT_EQ(m.at(c.columns - 1, c.rows - 1).position[0], controls[last + c.width - 1].position[0]);
        EXPECT_EQ(m.at(c.columns - 1, c.rows - 1).position[1], controls[last + c.width - 1].position[1]);

        // x and y (and both coordinate sets, linear in them here) run
        // evenly within a piece, so they give the vertex's parameters.
        for (int32_t j = 0; j < m.s.rows; ++j) {
            for (int32_t i = 0; i < m.s.columns; ++i) {
                const BspVertex& v = m.at(i, j);
                const float u = v.position[0] / 128.0f, w = v.position[1] / 128.0f;
                EXPECT_NEAR(v.position[2], surfaceZ(controls, c.width, u, w), 1e-3) << c.name;
                EXPECT_NEAR(v.texCoord[0], v.position[0] / 128.0f, 1e-5) << c.name;
                EXPECT_NEAR(v.texCoord[1], v.position[1] / 128.0f, 1e-5) << c.name;
                EXPECT_NEAR(v.lightmapCoord[0], v.position[0] / 256.0f, 1e-5) << c.name;
                EXPECT_NEAR(v.lightmapCoord[1], v.position[1] / 256.0f, 1e-5) << c.name;
            }
        }
        // Along each grid line the chords stay within the tolerance of the
        // surface: check the middle of every cell edge.
        for (int32_t j = 0; j < m.s.rows; ++j) {
            for (int32_t i = 0; i + 1 < m.s.columns; ++i) {
                const BspVertex &a = m.at(i, j), &b = m.at(i + 1, j);
                const float x = (a.position[0] + b.position[0]) / 2, y = a.position[1];
                const float chordZ = (a.position[2] + b.position[2]) / 2;
                EXPECT_LE(std::fabs(chordZ - surfaceZ(controls, c.width, x / 128.0f, y / 128.0f)),
                          kPatchTolerance + 1e-3)
                    << c.name;
            }
        }
    }
}

TEST(Patches, PiecesSharingAnEdgeShareItsVertices) {
    // Two pieces side by side (5 x 3) and two stacked (3 x 5), each pair
    // bent differently; the shared control line is x = 128 resp. y = 128.
    const auto sideBySide = [](int32_t c, int32_t r) {
        const float z[5] = {0, 48, r == 1 ? 40.0f : 0.0f, r == 1 ? 80.0f : 8.0f, 0};
        return z[c];
    };
    // Along u the lower piece needs 2 steps, the shared edge 3, the upper
    // piece 4: all take 4.
    const auto stacked = [](int32_t c, int32_t r) {
        const float middle[5] = {8, 8, 24, 0, 64};
        return c == 1 ? middle[r] : 0.0f;
    };
    {
        const std::vector<BspVertex> controls = grid(5, 3, sideBySide);
        const Made m = make(controls, 5);
        int32_t edge = -1;
        for (int32_t i = 0; i < m.s.columns; ++i)
            if (m.at(i, 0).position[0] == 128.0f) edge = i;
        ASSERT_GT(edge, 0);
        ASSERT_LT(edge, m.s.columns - 1);
        // Along the edge: the curve of the shared control column, at the
        // same parameters as seen from either piece.
        for (int32_t j = 0; j < m.s.rows; ++j) {
            const float v = m.at(edge, j).position[1] / 128.0f;
            const float shared = quadratic(controls[2].position[2], controls[7].position[2], controls[12].position[2], v);
            EXPECT_FLOAT_EQ(m.at(edge, j).position[2], shared) << j;
            EXPECT_FLOAT_EQ(m.at(edge, j).position[2], surfaceZ(controls, 5, 1.0f, v, 0)) << j;
            EXPECT_FLOAT_EQ(m.at(edge, j).position[2], surfaceZ(controls, 5, 1.0f, v, 1)) << j;
        }
        expectWatertight(m, "side by side");
    }
    {
        const std::vector<BspVertex> controls = grid(3, 5, stacked);
        const Made m = make(controls, 3);
        EXPECT_EQ(m.s.columns, 5);
        int32_t edge = -1;
        for (int32_t j = 0; j < m.s.rows; ++j)
            if (m.at(0, j).position[1] == 128.0f) edge = j;
        ASSERT_GT(edge, 0);
        for (int32_t i = 0; i < m.s.columns; ++i) {
            const float u = m.at(i, edge).position[0] / 128.0f;
            const float shared = quadratic(controls[6].position[2], controls[7].position[2], controls[8].position[2], u);
            EXPECT_FLOAT_EQ(m.at(i, edge).position[2], shared) << i;
        }
        expectWatertight(m, "stacked");
    }
}

TEST(Patches, NormalsAndColoursAreInterpolatedAndTrianglesFaceLikePolygons) {
    for (float facing : {1.0f, -1.0f}) {
        std::vector<BspVertex> controls = grid(3, 3, [](int32_t c, int32_t r) { return c % 2 && r % 2 ? 32.0f : 0.0f; });
        for (size_t k = 0; k < controls.size(); ++k) {
            controls[k].normal[2] = facing;
            controls[k].color[0] = static_cast<uint8_t>(k % 3 == 2 ? 200 : 0);  // right column red
            controls[k].color[3] = 255;
        }
        const Made m = make(controls, 3);
        for (int32_t j = 0; j < m.s.rows; ++j) {
            for (int32_t i = 0; i < m.s.columns; ++i) {
                const BspVertex& v = m.at(i, j);
                EXPECT_FLOAT_EQ(v.normal[2], facing);
                // Red weighs in as t^2 along u.
                const float t = v.position[0] / 128.0f;
                EXPECT_NEAR(v.color[0], 200.0f * t * t, 0.5f + 1e-3f);
                EXPECT_EQ(v.color[3], 255);
            }
        }
        // Clockwise seen from where the normals point: each triangle's
        // right-handed normal points away from that side.
        for (int32_t t = 0; t < m.s.indexCount; t += 3) {
            const uint32_t* tri = &m.all.indices[static_cast<size_t>(t)];
            const float* a = m.all.vertices[tri[0]].position;
            const float* b = m.all.vertices[tri[1]].position;
            const float* c = m.all.vertices[tri[2]].position;
            const float ux = b[0] - a[0], uy = b[1] - a[1], vx = c[0] - a[0], vy = c[1] - a[1];
            EXPECT_LT((ux * vy - uy * vx) * facing, 0.0f) << facing << " triangle " << t / 3;
        }
    }
}

TEST(Patches, DamagedPatchesAreLeftUndrawnWithOneLinePerKind) {
    const std::vector<BspVertex> sound = grid(3, 3, [](int32_t c, int32_t) { return c == 1 ? 64.0f : 0.0f; });
    BspFace patch{};
    patch.type = FACE_PATCH;
    patch.patchSize[0] = patch.patchSize[1] = 3;
    patch.numVertices = 9;
    BspFace polygon{};
    polygon.type = FACE_POLYGON;
    polygon.patchSize[0] = 2;  // ignored: not a patch

    // 129 x 129 controls, every piece as bent as can be.
    const std::vector<BspVertex> wild = grid(129, 129, [](int32_t c, int32_t r) { return (c + r) % 2 ? 1e6f : 0.0f; });

    const struct {
        const char* name;
        int32_t width, height, first;
        const std::vector<BspVertex>* vertices;
        const char* line;  // nullptr: sound
    } cases[] = {
        {"sound", 3, 3, 0, &sound, nullptr},
        {"sound, flat and wide", 9, 1 + 2, 0, nullptr, nullptr},
        {"width 1", 1, 3, 0, &sound, "1 patches with fewer than 3 control points along a side left undrawn"},
        {"height 2", 3, 2, 0, &sound, "fewer than 3 control points"},
        {"negative size", -3, 3, 0, &sound, "fewer than 3 control points"},
        {"even width", 4, 3, 0, &sound, "1 patches with an even number of control points along a side left undrawn"},
        {"even height", 3, 4, 0, &sound, "an even number of control points"},
        {"range past the end", 3, 3, 1, &sound, "1 patches with control points outside the vertices left undrawn"},
        {"negative first vertex", 3, 3, -1, &sound, "control points outside the vertices"},
        {"size overflowing 32 bits", 65537, 65537, 0, &sound, "control points outside the vertices"},
        {"over the budget", 129, 129, 0, &wild, "1 patches that would need more than 65536 triangles left undrawn"},
    };
    for (const auto& c : cases) {
        std::vector<BspVertex> vertices = c.vertices ? *c.vertices : grid(9, 3, [](int32_t, int32_t) { return 0.0f; });
        BspFace p = patch;
        p.patchSize[0] = c.width;
        p.patchSize[1] = c.height;
        p.firstVertex = c.first < 0 ? c.first : 9 + c.first;
        // A polygon before and a sound patch after: only the damaged one goes.
        BspFace good = patch;
        good.firstVertex = 0;
        vertices.insert(vertices.begin(), sound.begin(), sound.end());
        const std::vector<BspFace> faces = {polygon, p, good};

        const TessellatedPatches t = tessellatePatches(faces, vertices);
        testing::internal::CaptureStdout();
        reportPatchDamage(t.damage);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(t.surfaceOfFace[0], -1) << c.name;
        EXPECT_GE(t.surfaceOfFace[2], 0) << c.name;
        if (c.line == nullptr) {
            EXPECT_EQ(out, "") << c.name;
            ASSERT_EQ(t.surfaces.size(), 2u) << c.name;
            EXPECT_EQ(t.surfaces[0].face, 1) << c.name;
            EXPECT_EQ(t.surfaceOfFace[1], 0) << c.name;
        } else {
            EXPECT_NE(out.find(c.line), std::string::npos) << c.name << ": " << out;
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.name << ": " << out;
            EXPECT_EQ(t.surfaceOfFace[1], -1) << c.name;
            ASSERT_EQ(t.surfaces.size(), 1u) << c.name;
        }
        for (const PatchSurface& s : t.surfaces) {
            EXPECT_EQ(t.surfaceOfFace[static_cast<size_t>(s.face)], &s - t.surfaces.data()) << c.name;
            EXPECT_LE(static_cast<size_t>(s.firstVertex + s.vertexCount), t.vertices.size()) << c.name;
            EXPECT_LE(static_cast<size_t>(s.firstIndex + s.indexCount), t.indices.size()) << c.name;
        }
    }

    // Several kinds at once: one line each, counted.
    std::vector<BspFace> faces(5, patch);
    faces[0].patchSize[0] = 2;
    faces[1].patchSize[1] = 1;
    faces[2].patchSize[0] = 5;
    faces[3].firstVertex = 7;
    const TessellatedPatches t = tessellatePatches(faces, sound);
    testing::internal::CaptureStdout();
    reportPatchDamage(t.damage);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "2 patches with fewer than 3 control points along a side left undrawn\n"
              "2 patches with control points outside the vertices left undrawn\n");
    EXPECT_EQ(t.surfaces.size(), 1u);
}

// The level budget: within it nothing changes and nothing is printed; over
// it the largest patch loses half its steps first, again and again, and only
// when every patch is down to one step per piece are the largest left out.
TEST(Patches, TheLevelBudgetCoarsensTheLargestFirstThenLeavesPatchesOut) {
    // Face 0: 5 x 5, every piece bent as can be: 16 steps, 33 x 33 vertices.
    // Face 1: flat 3 x 3: 2 x 2. Face 2: bent along u only: 4 steps, 5 x 2.
    std::vector<BspVertex> vertices = grid(5, 5, [](int32_t c, int32_t r) { return (c + r) % 2 ? 1e6f : 0.0f; });
    const std::vector<BspVertex> flat = grid(3, 3, [](int32_t, int32_t) { return 0.0f; });
    const std::vector<BspVertex> arch = grid(3, 3, [](int32_t c, int32_t) { return c == 1 ? 64.0f : 0.0f; });
    vertices.insert(vertices.end(), flat.begin(), flat.end());
    vertices.insert(vertices.end(), arch.begin(), arch.end());
    std::vector<BspFace> faces(3);
    const int32_t sizes[3] = {5, 3, 3}, firsts[3] = {0, 25, 34};
    for (int f = 0; f < 3; ++f) {
        faces[f].type = FACE_PATCH;
        faces[f].patchSize[0] = faces[f].patchSize[1] = sizes[f];
        faces[f].firstVertex = firsts[f];
    }
    const int64_t naturalVertices = 1089 + 4 + 10, naturalIndices = 6 * (32 * 32 + 1 + 4);
    const int64_t plenty = 1000000;

    const struct {
        const char* name;
        PatchBudget budget;
        int32_t vertexCounts[3];  // per face; 0: left out
        const char* line;         // "" when nothing is printed
    } cases[] = {
        {"exactly the budget", {naturalVertices, naturalIndices}, {1089, 4, 10}, ""},
        {"one vertex short: the largest halves", {naturalVertices - 1, plenty}, {289, 4, 10},
         "Curved surfaces: 1 patches tessellated coarser, 0 left out (budget 1102 vertices, 1000000 indices)\n"},
        {"one index short: the same", {plenty, naturalIndices - 1}, {289, 4, 10},
         "Curved surfaces: 1 patches tessellated coarser, 0 left out (budget 1000000 vertices, 6173 indices)\n"},
        {"room for one step per piece", {9 + 4 + 4, plenty}, {9, 4, 4},
         "Curved surfaces: 2 patches tessellated coarser, 0 left out (budget 17 vertices, 1000000 indices)\n"},
        {"one less: the largest goes", {9 + 4 + 4 - 1, plenty}, {0, 4, 4},
         "Curved surfaces: 1 patches tessellated coarser, 1 left out (budget 16 vertices, 1000000 indices)\n"},
        {"no room", {0, 0}, {0, 0, 0},
         "Curved surfaces: 0 patches tessellated coarser, 3 left out (budget 0 vertices, 0 indices)\n"},
    };
    for (const auto& c : cases) {
        const TessellatedPatches t = tessellatePatches(faces, vertices, c.budget);
        testing::internal::CaptureStdout();
        reportPatchDamage(t.damage);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.name;
        EXPECT_LE(static_cast<int64_t>(t.vertices.size()), c.budget.vertices) << c.name;
        EXPECT_LE(static_cast<int64_t>(t.indices.size()), c.budget.indices) << c.name;
        for (int f = 0; f < 3; ++f) {
            const int32_t s = t.surfaceOfFace[static_cast<size_t>(f)];
            EXPECT_EQ(s < 0 ? 0 : t.surfaces[static_cast<size_t>(s)].vertexCount, c.vertexCounts[f])
                << c.name << ", face " << f;
            // Coarser is still one grid: no crack between its pieces.
            if (s >= 0) expectWatertight(Made{t, t.surfaces[static_cast<size_t>(s)]}, c.name);
        }
    }
}

// 200 face records reusing one 21 x 21 control grid bent as far as it goes:
// about 20 KB of file that would tessellate into 5 million vertices. The
// whole stays within the budget, and so does the heap on the way.
TEST(Patches, ACraftedLevelStaysWithinTheBudget) {
    const std::vector<BspVertex> wild = grid(21, 21, [](int32_t c, int32_t r) { return (c + r) % 2 ? 1e6f : 0.0f; });
    BspFace patch{};
    patch.type = FACE_PATCH;
    patch.patchSize[0] = patch.patchSize[1] = 21;
    const std::vector<BspFace> faces(200, patch);
    ASSERT_LT(patchTriangleCount(wild.data(), 21, 21), kPatchTriangleBudget);

    heapNow = heapPeak = 0;
    counting = true;
    const TessellatedPatches t = tessellatePatches(faces, wild);
    counting = false;
    const int64_t budgetBytes = kLevelPatchBudget.vertices * static_cast<int64_t>(sizeof(BspVertex)) +
                                kLevelPatchBudget.indices * static_cast<int64_t>(sizeof(uint32_t));
    EXPECT_LE(static_cast<int64_t>(t.vertices.size()), kLevelPatchBudget.vertices);
    EXPECT_LE(static_cast<int64_t>(t.indices.size()), kLevelPatchBudget.indices);
    // The surface records and the plans take a little besides.
    EXPECT_LE(heapPeak.load(), budgetBytes + (int64_t{1} << 20)) << heapPeak.load();
    EXPECT_EQ(t.surfaces.size(), 200u);
    EXPECT_EQ(t.damage.coarser, 200);
    EXPECT_EQ(t.damage.leftOut, 0);
}

}  // namespace
