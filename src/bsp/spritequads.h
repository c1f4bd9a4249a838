// What the vertex stage needs to turn quads toward the eye
// (deformVertexes autosprite / autosprite2): per vertex, its quad's centre,
// the quad's long axis and the vertex's place in the quad along two axes.
// A face is read as quads of four consecutive vertices; a face whose vertex
// count is not a multiple of four keeps its last vertices where they are
// (corner 0 at their own position).
//
// autosprite: axes in the quad's plane, the first along its first edge;
// the vertex stage puts each corner at centre + x * right + y * up of the
// eye. autosprite2: the first axis along the quad's longest edge, the
// second across it; the vertex stage turns the second about the first.
#pragma once

#include <cstdint>
#include <vector>

#include "bsp/lumps.h"

struct SpriteVertex {
    float centre[3] = {};
    float axis[3] = {};  // autosprite2's long axis, unit length
    float corner[2] = {};
};

// Fills the entries of the face's vertices (vertices[face.firstVertex ...]),
// which must lie inside both arrays; nothing for a face that does not.
void spriteQuads(const BspFace& face, const std::vector<BspVertex>& vertices, bool longAxis,
                 std::vector<SpriteVertex>& out);
