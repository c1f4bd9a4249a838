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
// The whole level's patches share one budget of vertices and indices, so
// that no file can make them take more memory than it allows (a few hundred
// face records reusing one large control grid would otherwise tessellate
// into hundreds of megabytes, copied again by the GPU upload and the face
// points). Over budget, the largest patches get fewer steps first, halving
// until one step per piece; if that is still too much, the largest patches
// are left out. One line says so; a level within budget prints nothing.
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

// The whole level's tessellated patches, at most. Real levels use a small
// part of it (a few hundred patches of a few hundred vertices each); bounded,
// vertices and indices take about 36 MB.
struct PatchBudget {
    int64_t vertices = 0;
    int64_t indices = 0;
};
constexpr PatchBudget kLevelPatchBudget{int64_t{1} << 19, int64_t{3} << 20};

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
    // The level budget: patches given fewer steps than their bend needs,
    // and patches left out, with the budget that bit.
    int coarser = 0;
    int leftOut = 0;
    PatchBudget budget;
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
// maxSteps (1 .. kPatchMaxSteps) caps the steps of every piece.
PatchSurface tessellatePatch(const BspVertex* controls, int32_t width, int32_t height,
                             TessellatedPatches& out, int32_t maxSteps = kPatchMaxSteps);

// The number of triangles tessellatePatch would make, without making them.
int64_t patchTriangleCount(const BspVertex* controls, int32_t width, int32_t height);

// Every patch face of the level, within `budget` together; damaged patches
// get no surface and are counted in `damage`, as are patches made coarser or
// left out for the budget. Nothing is printed.
TessellatedPatches tessellatePatches(const std::vector<BspFace>& faces, const std::vector<BspVertex>& vertexes,
                                     PatchBudget budget = kLevelPatchBudget);

// One line per kind of damage that occurred, like the level's validation,
// then one when the budget made patches coarser or left them out.
void reportPatchDamage(const PatchDamage& damage);
