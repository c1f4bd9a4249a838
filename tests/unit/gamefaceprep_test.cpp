// What the game-face phase works out on the CPU before any GL call: the
// order faces are drawn in (and which of them share one draw), and the quads
// turned toward the eye by autosprite deformations.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "bsp/gamefaces.h"
#include "bsp/spritequads.h"

namespace {

// Builds a draw from the five values that decide its place. The order-free mark and the distance
// keep their defaults, so a draw made here counts as not order-free unless the caller changes it.
GameFaceDraw draw(float sort, int32_t material, int32_t lightmap, int32_t fog, int32_t face) {
    GameFaceDraw d;
    d.sort = sort;
    d.material = material;
    d.lightmap = lightmap;
    d.fog = fog;
    d.face = face;
    return d;
}

// One input list with its expected result. Face numbers serve as labels: they tell which draw
// ended up where, and they break ties between draws of equal state.
struct OrderCase {
    const char* what;
    std::vector<GameFaceDraw> draws;
    std::vector<int32_t> faces;  // in the order drawn
    int groups;                  // runs of equal state
};

// Orders each case's draws and checks the faces' order and the runs.
void expectOrders(const std::vector<OrderCase>& cases) {
    // The same scratch vector goes to every call, so whatever one case leaves in it must not
    // change the result of the next.
    std::vector<GameFaceDraw> scratch;
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Ordering works in place and the case is const, so each case is ordered on a copy.
        std::vector<GameFaceDraw> draws = c.draws;
        orderGameFaces(draws, scratch);
        std::vector<int32_t> faces;
        int groups = 0;
        for (size_t i = 0; i < draws.size(); ++i) {
            faces.push_back(draws[i].face);
            // The first draw opens a run, and so does each later one whose state differs from its
            // neighbour's. Only neighbours are compared, so a state that comes back after another
            // one counts again: states A, B, A make three runs, and A, A, B make two.
            if (i == 0 || !sameGameState(draws[i - 1], draws[i])) ++groups;
        }
        EXPECT_EQ(faces, c.faces);
        EXPECT_EQ(groups, c.groups);
    }
}

TEST(OrderGameFaces, SortThenMaterialLightmapFogAndFace) {
    using Case = OrderCase;
    // Each key matters only when the ones before it are equal: sort, then material, lightmap, fog
    // and face. The -1 for no lightmap or no fog sorts before page or fog 0. Sorts are floats, so
    // 2.5 falls between 2 and 3, which gives the faces 2, 1, 0, 3 in the second case.
    const std::vector<Case> cases = {
        {"sort before material", {draw(9, 0, 0, -1, 0), draw(3, 5, 0, -1, 1)}, {1, 0}, 2},
        {"numbered sorts between named ones",
         {draw(3, 0, 0, -1, 0), draw(2.5f, 1, 0, -1, 1), draw(2, 2, 0, -1, 2), draw(16, 0, 0, -1, 3)},
         {2, 1, 0, 3},
         4},
        {"material within a sort", {draw(3, 2, 0, -1, 0), draw(3, 1, 0, -1, 1), draw(3, 2, 0, -1, 2)}, {1, 0, 2}, 2},
        {"no lightmap first", {draw(3, 1, 4, -1, 0), draw(3, 1, -1, -1, 1), draw(3, 1, 0, -1, 2)}, {1, 2, 0}, 3},
        {"unfogged first", {draw(3, 1, 0, 2, 0), draw(3, 1, 0, -1, 1), draw(3, 1, 0, 0, 2)}, {1, 2, 0}, 3},
        {"equal state by face, one draw",
         {draw(5, 7, 1, 1, 9), draw(5, 7, 1, 1, 3), draw(5, 7, 1, 1, 6)},
         {3, 6, 9},
         1},
        {"scattered faces of two states gathered",
         {draw(3, 1, 0, -1, 0), draw(3, 2, 0, -1, 1), draw(3, 1, 0, -1, 2), draw(3, 2, 0, -1, 3),
          draw(3, 1, 0, -1, 4)},
         {0, 2, 4, 1, 3},
         2},
        {"empty", {}, {}, 0},
    };
    expectOrders(cases);
}

// Fixes lightmap 0 and no fog, so draws made here differ in state only by sort and material, and
// the distance decides the rest.
GameFaceDraw freeDraw(float sort, int32_t material, int32_t face, float distance) {
    GameFaceDraw d = draw(sort, material, 0, -1, face);
    d.orderFree = true;
    d.distance = distance;
    return d;
}

TEST(OrderGameFaces, OrderFreeStretchesNearestFirst) {
    using Case = OrderCase;
    GameFaceDraw blended = draw(3, 5, 0, -1, 20);  // not order-free, between materials 4 and 6
    // Within a stretch of order-free draws, the run holding the nearest face goes first. In the
    // first case material 2 has a face at 5 and material 1 one at 10, so faces 2, 3 come before 1,
    // 0. A stretch may span several sorts, which lets the sky's sort 2 at distance 400 follow sort
    // 3. In the third case face 1 at distance 1 is the nearest of all, yet it stays behind the
    // blended face 20.
    const std::vector<Case> cases = {
        {"runs by their nearest face, faces nearest first",
         {freeDraw(3, 1, 0, 50), freeDraw(3, 1, 1, 10), freeDraw(3, 2, 2, 5), freeDraw(3, 2, 3, 90)},
         {2, 3, 1, 0},
         2},
        {"the sky, farther, after the walls",
         {freeDraw(2, 9, 0, 400), freeDraw(3, 1, 1, 20), freeDraw(3, 2, 2, 30)},
         {1, 2, 0},
         3},
        {"a run that is not order-free is a wall between stretches",
         {freeDraw(3, 4, 0, 90), blended, freeDraw(3, 6, 1, 1), freeDraw(3, 7, 2, 50), freeDraw(3, 3, 3, 70)},
         {3, 0, 20, 1, 2},
         5},
        {"equal distances keep the game's order", {freeDraw(3, 2, 0, 7), freeDraw(3, 1, 1, 7), freeDraw(3, 1, 2, 7)},
         {1, 2, 0},
         2},
        {"later sorts stay after a stretch",
         {freeDraw(3, 1, 0, 90), draw(9, 2, 0, -1, 1), freeDraw(3, 3, 2, 10)},
         {2, 0, 1},
         3},
    };
    expectOrders(cases);
}

BspVertex vertexAt(float x, float y, float z) {
    BspVertex v = {};
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    return v;
}

// Makes a polygon face that covers count vertices from first on. The values are not checked here,
// so tests can also ask for ranges that lie outside the arrays.
BspFace faceOver(int32_t first, int32_t count) {
    BspFace f = {};
    f.type = FACE_POLYGON;
    f.firstVertex = first;
    f.numVertices = count;
    return f;
}

// An entry no function wrote: every field 99.
SpriteVertex untouched() {
    // No expected quad value equals 99, so a field that was skipped, or written where it should
    // not be, shows up in the comparison.
    SpriteVertex s;
    for (float& v : s.centre) v = 99;
    for (float& v : s.axis) v = 99;
    for (float& v : s.corner) v = 99;
    return s;
}

// The length of expected decides how many floats are read, so actual must point to at least that
// many.
void expectVec(const float* actual, std::vector<float> expected, const std::string& what) {
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(actual[k], expected[k], 1e-5f) << what << "[" << k << "]";
}

TEST(SpriteQuads, CentreAxisAndCornersOfAQuad) {
    // A quad 4 wide along x and 2 high along z, behind one stray vertex.
    const std::vector<BspVertex> wide = {vertexAt(7, 7, 7), vertexAt(0, 0, 0), vertexAt(4, 0, 0),
                                         vertexAt(4, 0, 2), vertexAt(0, 0, 2)};
    // The output runs parallel to the whole vertex array, not to the face: corner k of a face
    // starting at vertex 1 is found at out[1 + k], and entry 0 must stay untouched.
    std::vector<SpriteVertex> out(wide.size(), untouched());
    spriteQuads(faceOver(1, 4), wide, false, out);
    expectVec(out[0].centre, {99, 99, 99}, "the vertex before the face");
    // The centre is the mean of the four vertices, (2, 0, 1). A corner holds the offset from it,
    // first along the axis and then across it: vertex (0, 0, 0) lies 2 back along x and 1 down
    // along z, hence (-2, -1).
    const float corners[4][2] = {{-2, -1}, {2, -1}, {2, 1}, {-2, 1}};
    for (int k = 0; k < 4; ++k) {
        const std::string what = "corner " + std::to_string(k);
        expectVec(out[1 + k].centre, {2, 0, 1}, what + " centre");
        expectVec(out[1 + k].axis, {1, 0, 0}, what + " axis");
        expectVec(out[1 + k].corner, {corners[k][0], corners[k][1]}, what + " corner");
    }

    // autosprite2: the long axis, whichever edge comes first. Here the first
    // edge is the short one.
    const std::vector<BspVertex> tall = {vertexAt(0, 0, 0), vertexAt(1, 0, 0), vertexAt(1, 0, 4),
                                         vertexAt(0, 0, 4)};
    // Puts every entry back to 99, so that nothing left from the first quad can pass for a result
    // of the second.
    out.assign(tall.size(), untouched());
    spriteQuads(faceOver(0, 4), tall, true, out);
    // The axis is now z, and the second number counts towards negative x. Vertex (0, 0, 0) lies 2
    // below the centre (0.5, 0, 2) and half a unit towards negative x, hence (-2, 0.5). Turning
    // both directions together keeps the quad facing the same way as with x and z.
    const float along[4][2] = {{-2, 0.5f}, {-2, -0.5f}, {2, -0.5f}, {2, 0.5f}};
    for (int k = 0; k < 4; ++k) {
        const std::string what = "long quad corner " + std::to_string(k);
        expectVec(out[static_cast<size_t>(k)].centre, {0.5f, 0, 2}, what + " centre");
        expectVec(out[static_cast<size_t>(k)].axis, {0, 0, 1}, what + " axis");
        expectVec(out[static_cast<size_t>(k)].corner, {along[k][0], along[k][1]}, what + " corner");
    }
}

TEST(SpriteQuads, VerticesBeyondTheLastQuadStayWhereTheyAre) {
    // Six vertices make one quad and leave two over. Each of those becomes its own centre with a
    // zero corner, so turning it toward the eye cannot move it.
    const std::vector<BspVertex> vertices = {vertexAt(0, 0, 0), vertexAt(2, 0, 0), vertexAt(2, 2, 0),
                                             vertexAt(0, 2, 0), vertexAt(5, 6, 7), vertexAt(8, 9, 10)};
    std::vector<SpriteVertex> out(vertices.size(), untouched());
    spriteQuads(faceOver(0, 6), vertices, false, out);
    expectVec(out[3].centre, {1, 1, 0}, "the quad");
    expectVec(out[4].centre, {5, 6, 7}, "fifth vertex");
    expectVec(out[4].corner, {0, 0}, "fifth vertex");
    expectVec(out[5].centre, {8, 9, 10}, "sixth vertex");
    expectVec(out[5].corner, {0, 0}, "sixth vertex");
}

TEST(SpriteQuads, FacesOutsideTheArraysWriteNothing) {
    const std::vector<BspVertex> vertices(8, vertexAt(1, 2, 3));
    struct Case {
        const char* what;
        int32_t first, count;
        size_t outSize;
    };
    // There are eight vertices, so a face may reach index 7 at most. With first 4 and count
    // INT_MAX the sum does not fit in 32 bits, so a plain addition could wrap and seem to be in
    // range. In the last case the vertices suffice, but the output ends at entry 5.
    const Case cases[] = {
        {"first beyond the vertices", 9, 1, 8},
        {"count beyond the vertices", 4, 5, 8},
        {"count overflowing", 4, INT_MAX, 8},
        {"negative first", -4, 4, 8},
        {"negative count", 0, -4, 8},
        {"output too short", 4, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SpriteVertex> out(c.outSize, untouched());
        spriteQuads(faceOver(c.first, c.count), vertices, false, out);
        // Every entry is checked, including those a bad face partly covers: with the short output,
        // entries 4 and 5 exist and must still not be written.
        for (const SpriteVertex& s : out) {
            expectVec(s.centre, {99, 99, 99}, "centre");
            expectVec(s.corner, {99, 99}, "corner");
        }
    }
}

}  // namespace
