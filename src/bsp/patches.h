// Curved surfaces: patch faces (type 2) turned into triangles once, at load.
//
// A patch is a grid of width x height control points (both odd, at least 3)
// starting at the face's first vertex, row after row. Every 3 x 3 block that
// starts at an even row and column is one bi-quadratic Bezier piece;
// neighbouring pieces share their edge row or column of control points.
//
// The number of steps a piece is cut into along one direction follows how far
// its curves bend: a quadratic Bezier whose middle lies d units from the
// middle of its chord needs n steps for the chords to stay within
// kPatchTolerance of the curve, d / n^2 <= tolerance. Steps are chosen per
// column of pieces (along u) and per row of pieces (along v) over the whole
// patch, so pieces that share an edge cut it at the same parameters, and the
// whole patch becomes one grid of vertices: a shared edge is one row of
// vertices, so no crack can open along it.
//
// This module only computes; it draws nothing and prints only through
// reportPatchDamage. Order: tessellatePatches on the validated level ->
// reportPatchDamage when the caller wants the summary lines.
#pragma once

#include <cstdint>
#include <vector>

#include "bsp/lumps.h"

// World units the chords may stray from the true curve.
constexpr float kPatchTolerance = 2.0f;
// Steps per piece and direction, however bent: tight enough for any arch a
// level shows, and bounds a piece to 2 * 16 * 16 triangles.
constexpr int32_t kPatchMaxSteps = 16;
// A patch that would need more triangles than this is damaged (a size field
// run wild); real ones stay far below.
constexpr int64_t kPatchTriangleBudget = 65536;

// Steps for one quadratic Bezier p0, p1, p2 (positions), 1 .. kPatchMaxSteps.
int32_t quadraticSteps(const float p0[3], const float p1[3], const float p2[3]);

// One tessellated patch: its vertices are vertexCount entries from
// firstVertex of TessellatedPatches::vertices; its indices are indexCount
// entries from firstIndex, offsets from firstVertex (as meshverts are from a
// face's first vertex), three per triangle.
struct PatchSurface {
    int32_t face = -1;
    int32_t columns = 0;  // vertices along u (width)
    int32_t rows = 0;     // vertices along v (height)
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t firstIndex = 0;
    int32_t indexCount = 0;
};

struct PatchDamage {
    int smallerThan3 = 0;  // a side with fewer than 3 control points
    int evenSize = 0;      // a side with an even count (pieces cannot share edges)
    int badVertices = 0;   // control points outside the level's vertices
    int overBudget = 0;    // more than kPatchTriangleBudget triangles
};

struct TessellatedPatches {
    std::vector<BspVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<PatchSurface> surfaces;  // in face order
    std::vector<int32_t> surfaceOfFace;  // per face: index into surfaces, or -1
    PatchDamage damage;
};

// Tessellates one patch of width x height control points (already checked:
// odd sizes of at least 3, all inside `controls`). Appends to `out`'s
// vertices and indices and returns its surface (face left at -1).
// Triangles run clockwise seen from the side the control points' normals
// point to, as polygons do, so back-face culling keeps the same side.
PatchSurface tessellatePatch(const BspVertex* controls, int32_t width, int32_t height,
                             TessellatedPatches& out);

// The number of triangles tessellatePatch would make, without making them.
int64_t patchTriangleCount(const BspVertex* controls, int32_t width, int32_t height);

// Every patch face of the level; damaged patches get no surface and are
// counted in `damage`. Nothing is printed.
TessellatedPatches tessellatePatches(const std::vector<BspFace>& faces,
                                     const std::vector<BspVertex>& vertexes);

// One line per kind of damage that occurred, like the level's validation.
void reportPatchDamage(const PatchDamage& damage);
