/*
 * Feeds validateLevel hand-built levels, sound and damaged, and checks what it repairs, prints and
 * returns. soundLevel makes a small level in a BspWriter, a case edits it, Level writes it out and
 * reads it back, and validateLevel then repairs the level's own records through the pointers in
 * level.records(). expectGuarantees checks the result independently, using leafAt to walk the node
 * tree. Edits must reach the writer before Level is built from it, and the Level must outlive the
 * records taken from it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../support/levellumps.h"
#include "bsp/bspwriter.h"
#include "bsp/lumps.h"

namespace {

// Every lump the level holds, read from a BspWriter file as the loader does.
struct Level : LevelLumps {
    explicit Level(const BspWriter& w) {
        const std::vector<uint8_t> file = w.build();
        read(BspFileBytes{file.data(), file.size()});
    }
};

BspFace face(int32_t texture, int32_t type, int32_t firstVertex, int32_t firstMeshvert,
             int32_t numMeshverts, int32_t lightmap) {
    BspFace f;
    // Fields not set below stay zero, so a face never carries stray stack bytes into the written
    // file.
    std::memset(&f, 0, sizeof f);
    f.texture = texture;
    f.type = type;
    f.firstVertex = firstVertex;
    // With four vertices, the meshverts of this face must lie in 0 to 3.
    f.numVertices = 4;
    f.firstMeshvert = firstMeshvert;
    f.numMeshverts = numMeshverts;
    f.lightmap = lightmap;
    return f;
}

BspLeaf leaf(int32_t cluster, int32_t firstLeafFace, int32_t numLeafFaces) {
    return BspLeaf{cluster, 0, {0, 0, 0}, {0, 0, 0}, firstLeafFace, numLeafFaces, 0, 0};
}

// Four leaves in four clusters that all see each other, split by the planes
// x = 0 (root), y = 0 and z = 0; two quads and a patch.
BspWriter soundLevel() {
    BspWriter w;
    w.textures = {BspWriter::makeTexture("textures/base/floor"),
                  BspWriter::makeTexture("textures/base/wall")};
    w.planes = {{{1, 0, 0}, 0}, {{0, 1, 0}, 0}, {{0, 0, 1}, 0}};
    // A child of zero or more is a node index; a negative one is the complement of a leaf index,
    // so -1 is leaf 0 and -4 is leaf 3. Child nodes have higher indices than their parent, which
    // rules out cycles.
    w.nodes = {{0, 1, 2, {0, 0, 0}, {0, 0, 0}},
               {1, -1, -2, {0, 0, 0}, {0, 0, 0}},
               {2, -3, -4, {0, 0, 0}, {0, 0, 0}}};
    w.leafs = {leaf(0, 0, 1), leaf(1, 1, 1), leaf(2, 2, 1), leaf(3, 3, 1)};
    // One entry per leaf: the three faces in order, then face 0 again, since a face may lie in
    // more than one leaf.
    w.leaffaces = {0, 1, 2, 0};
    BspVertex zero;
    std::memset(&zero, 0, sizeof zero);
    w.vertexes.assign(8, zero);
    // Meshverts count from the face's firstVertex, so both quads use 0 to 3 although the second
    // starts at vertex 4.
    w.meshverts = {0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3};
    // The first polygon uses vertices 0 to 3 and meshverts 0 to 5, the second vertices 4 to 7 and
    // meshverts 6 to 11. The second ends exactly where the lumps end, so moving either start up by
    // one is already damage.
    w.faces = {face(0, FACE_POLYGON, 0, 0, 6, 0), face(1, FACE_POLYGON, 4, 6, 6, -1),
               face(1, FACE_PATCH, 0, 0, 0, -3)};
    w.lightmaps.resize(1);
    // Four vectors of one byte each; 0x0f sets bits 0 to 3, one for each cluster.
    w.visHeader = {4, 1};
    w.visBits.assign(4, 0x0f);
    return w;
}

int lineCount(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

bool inside(int32_t first, int32_t count, int32_t total) {
    // The sum is taken in 64 bits, because a start and count near INT_MAX would overflow in 32 and
    // could slip under the total.
    return first >= 0 && count >= 0 && static_cast<int64_t>(first) + count <= total;
}

// Walks from node 0 as the renderer does; -1 when the walk does not end in
// a leaf within one step per node.
int32_t leafAt(const Level& l, float x, float y, float z) {
    int32_t index = 0;
    // A walk without cycles meets each node at most once, so it has its leaf after at most num
    // steps; the extra pass lets the last index be tested.
    for (int32_t steps = 0; steps <= l.nodes.num; ++steps) {
        if (index < 0) return ~index;
        const BspNode& node = l.nodes.records.at(index);
        const BspPlane& p = l.planes.records.at(node.plane);
        const float d = p.normal[0] * x + p.normal[1] * y + p.normal[2] * z - p.dist;
        // A point exactly on the plane (d = 0) goes to the back child.
        index = d > 0 ? node.front : node.back;
    }
    return -1;
}

// The promises the per-frame code relies on, checked with the records' own
// bounds rather than through Lump's checked access.
void expectGuarantees(const Level& l, const std::string& name) {
    for (const BspTexture& t : l.textures.records) {
        EXPECT_NE(std::memchr(t.name, 0, sizeof t.name), nullptr) << name;
    }
    for (const BspFace& f : l.faces.records) {
        EXPECT_TRUE(f.texture == -1 || (f.texture >= 0 && f.texture < l.textures.num)) << name;
        // Only the upper bound matters, since vertex-lit faces may hold -1 or -3.
        EXPECT_LT(f.lightmap, l.lightmaps.num) << name;
        // Vertex and meshvert ranges bind polygons only; a patch may keep a first vertex of 1000
        // or a texture of -1. A polygon the validator had to drop has type 0 by now and is passed
        // over here too.
        if (f.type != FACE_POLYGON) continue;
        EXPECT_GE(f.texture, 0) << name;
        // A failed ASSERT leaves this helper at once, so the loop below never indexes outside
        // meshverts. The calling test still goes on to its next case.
        ASSERT_TRUE(inside(f.firstVertex, f.numVertices, l.vertexes.num)) << name;
        ASSERT_TRUE(inside(f.firstMeshvert, f.numMeshverts, l.meshverts.num)) << name;
        for (int32_t k = 0; k < f.numMeshverts; ++k) {
            const int32_t v = l.meshverts.records[f.firstMeshvert + k];
            EXPECT_TRUE(v >= 0 && v < f.numVertices) << name;
        }
    }
    // Widened to 64 bits so that the products compared below do not wrap at 32.
    const int64_t vectors = l.visibility.numVectors();
    const int64_t bytes = l.visibility.bytesPerVector();
    for (const BspLeaf& lf : l.leafs.records) {
        ASSERT_TRUE(inside(lf.firstLeafFace, lf.numLeafFaces, l.leaffaces.num)) << name;
        for (int32_t k = 0; k < lf.numLeafFaces; ++k) {
            const int32_t f = l.leaffaces.records[lf.firstLeafFace + k];
            EXPECT_TRUE(f >= 0 && f < l.faces.num) << name;
        }
        if (lf.cluster >= 0) {
            // A cluster needs a vector of its own and also a bit inside every vector. With 9
            // vectors of 1 byte, cluster 8 passes the first check but fails the second, as one
            // byte covers clusters 0 to 7 only.
            EXPECT_LT(lf.cluster, vectors) << name;
            EXPECT_LT(lf.cluster, bytes * 8) << name;
        }
    }
    EXPECT_LE(vectors * bytes, static_cast<int64_t>(l.visibility.bits.size())) << name;
    for (int32_t i = 0; i < l.nodes.num; ++i) {
        const BspNode& n = l.nodes.records[i];
        EXPECT_TRUE(n.plane >= 0 && n.plane < l.planes.num) << name;
        for (int32_t c : {n.front, n.back}) {
            // A child node must come after its parent, so the index rises at each step and a walk
            // has to end. For a leaf, ~c undoes the encoding: -5 means leaf 4, out of range when
            // there are four leaves.
            EXPECT_TRUE(c >= 0 ? c > i && c < l.nodes.num : ~c < l.leafs.num) << name;
        }
    }
    // leafAt reads node 0 straight away, and at() would throw on an empty node list.
    if (l.nodes.num > 0) {
        for (float x : {-1.0f, 0.0f, 1.0f}) EXPECT_GE(leafAt(l, x, 0.5f, -0.5f), 0) << name;
    }
}

TEST(BspValidate, SoundLevelsAreLeftAlone) {
    using Variant = std::function<void(BspWriter&)>;
    const struct {
        const char* name;
        Variant variant;
    } cases[] = {
        {"as built", [](BspWriter&) {}},
        {"non-polygon face without material", [](BspWriter& w) { w.faces[2].texture = -1; }},
        {"vertex-lit lightmap indices",
         [](BspWriter& w) {
             w.faces[0].lightmap = -1;
             w.faces[1].lightmap = -3;
         }},
        {"patch with ranges of its own", [](BspWriter& w) { w.faces[2].firstVertex = 1000; }},
        {"polygon without meshverts", [](BspWriter& w) { w.faces[0].numMeshverts = 0; }},
        {"leaf without faces", [](BspWriter& w) { w.leafs[3] = leaf(3, 4, 0); }},
        {"leaf without cluster", [](BspWriter& w) { w.leafs[1].cluster = -1; }},
        {"more vectors than clusters", [](BspWriter& w) {
             // Spare vectors are allowed: six of one byte, with bits 0 to 5 set, while the leaves
             // use clusters 0 to 3.
             w.visHeader = {6, 1};
             w.visBits.assign(6, 0x3f);
         }},
    };
    for (const auto& c : cases) {
        // Each case edits a fresh writer, so no change carries over into the next.
        BspWriter w = soundLevel();
        c.variant(w);
        Level level(w);
        BspLevelRecords records = level.records();
        testing::internal::CaptureStdout();
        const int changed = validateLevel(records);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
        EXPECT_EQ(changed, 0) << c.name;
        expectGuarantees(level, c.name);
    }
    // Children -1 and -3 name leaves 0 and 2.
    Level level(soundLevel());
    // x = 1 leads to the root's front child, node 1, and y = 1 to that node's front child -1,
    // which is leaf 0.
    EXPECT_EQ(leafAt(level, 1, 1, 0), 0);
    EXPECT_EQ(leafAt(level, 1, -1, 0), 1);
    EXPECT_EQ(leafAt(level, -1, 0, 1), 2);
    // The origin lies on both planes it meets: back from the root to node 2, then back again to
    // child -4, which is leaf 3.
    EXPECT_EQ(leafAt(level, 0, 0, 0), 3);
}

TEST(BspValidate, EachKindOfDamageIsNeutralisedAndSummarisedOnce) {
    using Damage = std::function<void(BspWriter&)>;
    using Check = std::function<void(const Level&)>;
    const struct {
        const char* name;
        Damage damage;
        const char* line;  // expected in the output
        // Damage of one kind shares a line however many records have it: two faces with negative
        // textures give one line but two changes.
        int lines;
        int changed;
        Check check;
    } cases[] = {
        {"face texture beyond the textures", [](BspWriter& w) { w.faces[0].texture = 2; },
         "1 faces with texture indices outside the textures skipped", 1, 1,
         [](const Level& l) {
             EXPECT_EQ(l.faces.records[0].texture, -1);
             // A polygon without a usable texture loses its type as well, so code looking for
             // FACE_POLYGON passes it by. The patch further down loses only its texture.
             EXPECT_EQ(l.faces.records[0].type, 0);
         }},
        {"two faces with negative textures",
         [](BspWriter& w) {
             w.faces[0].texture = -1;
             w.faces[1].texture = INT_MIN;
         },
         "2 faces with texture indices outside the textures skipped", 1, 2,
         [](const Level& l) { EXPECT_EQ(l.faces.records[1].texture, -1); }},
        {"patch texture beyond the textures", [](BspWriter& w) { w.faces[2].texture = 7; },
         "1 faces with texture indices", 1, 1,
         [](const Level& l) {
             EXPECT_EQ(l.faces.records[2].texture, -1);
             EXPECT_EQ(l.faces.records[2].type, FACE_PATCH);
         }},
        {"vertex range past the end", [](BspWriter& w) { w.faces[1].firstVertex = 5; },
         "1 faces with bad vertex ranges skipped", 1, 1,
         [](const Level& l) {
             EXPECT_EQ(l.faces.records[1].type, 0);
             EXPECT_EQ(l.faces.records[1].texture, 1);
         }},
        {"negative vertex count", [](BspWriter& w) { w.faces[0].numVertices = -1; },
         "bad vertex ranges", 1, 1, nullptr},
        {"vertex range overflowing 32 bits",
         [](BspWriter& w) { w.faces[0].firstVertex = w.faces[0].numVertices = INT_MAX; },
         "bad vertex ranges", 1, 1, nullptr},
        {"meshvert range past the end", [](BspWriter& w) { w.faces[1].firstMeshvert = 8; },
         "1 faces with bad meshvert ranges skipped", 1, 1, nullptr},
        {"negative meshvert start", [](BspWriter& w) { w.faces[0].firstMeshvert = -6; },
         "bad meshvert ranges", 1, 1, nullptr},
        {"meshvert beyond the face's vertices", [](BspWriter& w) { w.meshverts[7] = 4; },
         "1 faces with meshverts outside their vertices skipped", 1, 1,
         [](const Level& l) {
             EXPECT_EQ(l.faces.records[0].type, FACE_POLYGON);
             EXPECT_EQ(l.faces.records[1].type, 0);
         }},
        {"negative meshvert", [](BspWriter& w) { w.meshverts[0] = -1; },
         "meshverts outside their vertices", 1, 1,
         [](const Level& l) { EXPECT_EQ(l.faces.records[0].type, 0); }},
        {"lightmap beyond the lightmaps", [](BspWriter& w) { w.faces[0].lightmap = 1; },
         "1 faces with lightmap indices beyond the lightmaps set to -1", 1, 1,
         [](const Level& l) {
             EXPECT_EQ(l.faces.records[0].lightmap, -1);
             EXPECT_EQ(l.faces.records[0].type, FACE_POLYGON);
         }},
        {"texture name without NUL",
         [](BspWriter& w) { std::memset(w.textures[1].name, 'a', sizeof w.textures[1].name); },
         "1 texture names without a terminating NUL", 1, 1,
         [](const Level& l) { EXPECT_EQ(std::strlen(l.textures.records[1].name), 63u); }},
        {"leaf range past Leaffaces", [](BspWriter& w) { w.leafs[3] = leaf(3, 3, 2); },
         "1 leaves with bad face ranges emptied", 1, 1,
         [](const Level& l) { EXPECT_EQ(l.leafs.records[3].numLeafFaces, 0); }},
        {"negative leaf face count", [](BspWriter& w) { w.leafs[0].numLeafFaces = -1; },
         "bad face ranges", 1, 1, nullptr},
        {"leaf face entries naming no face",
         [](BspWriter& w) {
             // There are three faces, so 7 and -1 name none. Taking them out closes the gaps, and
             // the later leaves must shift: starts 0, 2, 4, 5 become 0, 1, 2, 3, each with one
             // entry left.
             w.leaffaces = {0, 7, 1, -1, 2, 0};
             w.leafs = {leaf(0, 0, 2), leaf(1, 2, 2), leaf(2, 4, 1), leaf(3, 5, 1)};
         },
         "2 leaf face entries naming no face removed", 1, 2,
         [](const Level& l) {
             EXPECT_EQ(l.leaffaces.records, (std::vector<int32_t>{0, 1, 2, 0}));
             for (int32_t i = 0; i < 4; ++i) {
                 EXPECT_EQ(l.leafs.records[i].firstLeafFace, i);
                 EXPECT_EQ(l.leafs.records[i].numLeafFaces, 1);
             }
         }},
        {"leaves sharing entries keep sharing them",
         [](BspWriter& w) {
             // Both 9s go, leaving 1 and 2. Leaf 1 covered entries 1 to 3 (1, 9, 2), so it now
             // starts at 0 with two, the same entries as leaf 0. Leaf 2 moves from 3 to 1, and the
             // empty leaf 3 moves from 4 to 2, the new end.
             w.leaffaces = {9, 1, 9, 2};
             w.leafs = {leaf(0, 0, 4), leaf(1, 1, 3), leaf(2, 3, 1), leaf(3, 4, 0)};
         },
         "2 leaf face entries naming no face removed", 1, 2,
         [](const Level& l) {
             EXPECT_EQ(l.leaffaces.records, (std::vector<int32_t>{1, 2}));
             const int32_t expected[4][2] = {{0, 2}, {0, 2}, {1, 1}, {2, 0}};
             for (int32_t i = 0; i < 4; ++i) {
                 EXPECT_EQ(l.leafs.records[i].firstLeafFace, expected[i][0]) << i;
                 EXPECT_EQ(l.leafs.records[i].numLeafFaces, expected[i][1]) << i;
             }
         }},
        {"node plane beyond the planes", [](BspWriter& w) { w.nodes[1].plane = 3; },
         "1 nodes with plane indices outside the planes set to plane 0", 1, 1,
         [](const Level& l) { EXPECT_EQ(l.nodes.records[1].plane, 0); }},
        {"node child beyond the nodes", [](BspWriter& w) { w.nodes[0].front = 3; },
         "1 node children naming no later node or leaf pointed at leaf 0", 1, 1,
         [](const Level& l) { EXPECT_EQ(l.nodes.records[0].front, -1); }},
        {"node child beyond the leaves", [](BspWriter& w) { w.nodes[2].back = -5; },
         "node children naming no later node", 1, 1,
         [](const Level& l) { EXPECT_EQ(l.nodes.records[2].back, -1); }},
        {"node child back to the root (cycle)", [](BspWriter& w) { w.nodes[1].front = 0; },
         "node children naming no later node", 1, 1, nullptr},
        {"node naming itself", [](BspWriter& w) { w.nodes[2].front = w.nodes[2].back = 2; },
         "2 node children naming no later node", 1, 1, nullptr},
        {"nodes without leaves",
         [](BspWriter& w) {
             w.leafs.clear();
             w.leaffaces.clear();
         },
         "3 nodes dropped: the level has no leaves", 1, 3,
         [](const Level& l) { EXPECT_EQ(l.nodes.num, 0); }},
        {"nodes without planes", [](BspWriter& w) { w.planes.clear(); },
         "3 nodes dropped: the level has no planes", 1, 3,
         [](const Level& l) { EXPECT_TRUE(l.nodes.records.empty()); }},
        {"cluster beyond the vectors", [](BspWriter& w) { w.leafs[3].cluster = 4; },
         "1 leaves with clusters the visibility data does not cover set to -1", 1, 1,
         [](const Level& l) { EXPECT_EQ(l.leafs.records[3].cluster, -1); }},
        {"vectors too short for their clusters",
         [](BspWriter& w) {
             // Nine vectors cover clusters 0 to 8, but one byte has bits for only eight. Cluster 8
             // therefore has a vector and no bit, and is set to -1, while cluster 2 is kept. This
             // is the one case that prints two lines.
             w.visHeader = {9, 1};
             w.visBits.assign(9, 0xff);
             w.leafs[3].cluster = 8;
         },
         "cover only 8 of 9 clusters", 2, 1,
         [](const Level& l) {
             EXPECT_EQ(l.leafs.records[2].cluster, 2);
             EXPECT_EQ(l.leafs.records[3].cluster, -1);
         }},
        {"no visibility data",
         [](BspWriter& w) {
             w.visHeader = {0, 0};
             w.visBits.clear();
         },
         "No visibility data: every leaf is drawn", 1, 4,
         [](const Level& l) {
             for (const BspLeaf& lf : l.leafs.records) EXPECT_EQ(lf.cluster, -1);
         }},
        {"visibility header larger than its lump", [](BspWriter& w) { w.visHeader = {5, 1}; },
         "No visibility data: every leaf is drawn", 1, 4, nullptr},
    };
    for (const auto& c : cases) {
        BspWriter w = soundLevel();
        c.damage(w);
        testing::internal::CaptureStdout();
        Level level(w);  // reader lines, if any, are not the validator's
        testing::internal::GetCapturedStdout();
        BspLevelRecords records = level.records();
        testing::internal::CaptureStdout();
        const int changed = validateLevel(records);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.line), std::string::npos) << c.name << ": " << out;
        EXPECT_EQ(lineCount(out), c.lines) << c.name << ": " << out;
        EXPECT_EQ(changed, c.changed) << c.name;
        // A nullptr check leaves the std::function empty, and calling it would throw
        // std::bad_function_call.
        if (c.check) c.check(level);
        expectGuarantees(level, c.name);
        testing::internal::CaptureStdout();
        EXPECT_EQ(validateLevel(records), 0) << c.name << ": a second pass must find nothing";
        // The text is not needed, but the capture has to be closed: googletest allows only one
        // stdout capture at a time, and the next case opens another.
        testing::internal::GetCapturedStdout();
    }
}

TEST(BspValidate, MissingLumpsCountAsEmpty) {
    Level level(soundLevel());
    BspLevelRecords records = level.records();
    // A null pointer stands for a lump with no records. Without textures all three faces, the
    // patch included, have an index out of range. Without leaffaces even a leaf with a single
    // entry is past the end, so all four are emptied.
    records.textures = nullptr;
    records.leaffaces = nullptr;
    records.visibility = nullptr;
    testing::internal::CaptureStdout();
    validateLevel(records);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("3 faces with texture indices outside"), std::string::npos) << out;
    EXPECT_NE(out.find("4 leaves with bad face ranges emptied"), std::string::npos) << out;
    EXPECT_NE(out.find("No visibility data"), std::string::npos) << out;
    EXPECT_EQ(level.faces.records[2].texture, -1);
    for (const BspLeaf& lf : level.leafs.records) EXPECT_EQ(lf.numLeafFaces, 0);
}

}  // namespace
