/*
 * Writes, for each vertex of a face, a centre, an axis and two in-plane offsets. Every vertex is
 * first set to stand at its own position with zero offsets; complete groups of four then overwrite
 * that with the centre and axis their quad shares, so leftover vertices keep the first setting.
 */
#include "bsp/spritequads.h"

#include <cmath>

namespace {

struct V3 {
    float x, y, z;
};
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 unit(V3 a) {
    const float length = std::sqrt(dot(a, a));
    // The negated comparison also catches NaN. The zero vector returned for a degenerate edge or
    // normal makes offsets along it 0 instead of NaN.
    if (!(length > 1e-6f) || !std::isfinite(length)) return {0, 0, 0};
    return {a.x / length, a.y / length, a.z / length};
}
V3 at(const BspVertex& v) { return {v.position[0], v.position[1], v.position[2]}; }

}  // namespace

void spriteQuads(const BspFace& face, const std::vector<BspVertex>& vertices, bool longAxis,
                 std::vector<SpriteVertex>& out) {
    if (face.firstVertex < 0 || face.numVertices < 0) return;
    const size_t first = static_cast<size_t>(face.firstVertex);
    const size_t count = static_cast<size_t>(face.numVertices);
    // first is checked against the size before the subtraction, which could otherwise wrap round.
    if (first > vertices.size() || count > vertices.size() - first || first + count > out.size()) return;
    for (size_t q = 0; q < count; ++q) {
        SpriteVertex& s = out[first + q];
        const V3 p = at(vertices[first + q]);
        s.centre[0] = p.x;
        s.centre[1] = p.y;
        s.centre[2] = p.z;
        // Left here by an earlier face over the same vertices, an offset
        // would move a vertex that is not part of a quad.
        s.axis[0] = s.axis[1] = s.axis[2] = 0;
        s.corner[0] = s.corner[1] = 0;
    }
    for (size_t q = 0; q + 4 <= count; q += 4) {
        V3 corners[4];
        V3 centre = {0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            corners[k] = at(vertices[first + q + k]);
            centre = {centre.x + corners[k].x / 4, centre.y + corners[k].y / 4, centre.z + corners[k].z / 4};
        }
        V3 normal = unit(cross(sub(corners[1], corners[0]), sub(corners[2], corners[0])));
        V3 along = unit(sub(corners[1], corners[0]));
        if (longAxis) {
            // Squared lengths order the edges just as well. The quad (0,0,0), (2,0,0), (2,8,0),
            // (0,8,0) gives 4, 64, 4, 64; the strict comparison keeps the first 64, so along is
            // (0,1,0), second is (-1,0,0), and the first vertex gets the offsets -4 and 1.
            float longest = -1;
            for (int k = 0; k < 4; ++k) {
                const V3 edge = sub(corners[(k + 1) % 4], corners[k]);
                const float length = dot(edge, edge);
                if (length > longest) {
                    longest = length;
                    along = unit(edge);
                }
            }
        }
        const V3 second = unit(cross(normal, along));
        for (int k = 0; k < 4; ++k) {
            SpriteVertex& s = out[static_cast<size_t>(face.firstVertex) + q + static_cast<size_t>(k)];
            const V3 offset = sub(corners[k], centre);
            s.centre[0] = centre.x;
            s.centre[1] = centre.y;
            s.centre[2] = centre.z;
            s.axis[0] = along.x;
            s.axis[1] = along.y;
            s.axis[2] = along.z;
            s.corner[0] = dot(offset, along);
            s.corner[1] = dot(offset, second);
        }
    }
}
