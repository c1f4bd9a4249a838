/*
 * Measures each face by the vertices it draws. faceBounds runs faceBound over the faces, and that
 * picks its source by type: meshverts for polygons and meshes, the tessellated surface for
 * patches, while any other type gets a box that counts as reaching everywhere. Nothing is kept
 * between calls, so a single face can be measured again alone.
 */
#include "bsp/facebounds.h"

#include <cstddef>

namespace {

Box3 meshvertBounds(const BspFace& face, const BspLevelData& level) {
    Box3 box;
    const std::vector<int32_t>& meshverts = level.meshverts.records;
    const std::vector<BspVertex>& vertexes = level.vertexes.records;
    if (face.firstMeshvert < 0 || face.numMeshverts < 0 ||
        static_cast<int64_t>(face.firstMeshvert) + face.numMeshverts > static_cast<int64_t>(meshverts.size())) {
        return box;
    }
    for (int32_t k = 0; k < face.numMeshverts; ++k) {
        // A meshvert counts from the face's firstVertex: with firstVertex 100, an entry of 3 names
        // vertex 103. The 64-bit sum cannot wrap before the range test.
        const int64_t v = static_cast<int64_t>(face.firstVertex) + meshverts[face.firstMeshvert + k];
        if (v >= 0 && v < static_cast<int64_t>(vertexes.size())) box.add(vertexes[static_cast<size_t>(v)].position);
    }
    return box;
}

}  // namespace

Box3 faceBound(const BspLevelData& level, const TessellatedPatches& patches, size_t f) {
    const BspFace& face = level.faces.records[f];
    Box3 box;
    if (face.type == FACE_POLYGON || face.type == FACE_MESH) {
        box = meshvertBounds(face, level);
    } else if (face.type == FACE_PATCH) {
        // A table shorter than the face list reads as -1, no surface.
        const int32_t s = f < patches.surfaceOfFace.size() ? patches.surfaceOfFace[f] : -1;
        if (s < 0 || static_cast<size_t>(s) >= patches.surfaces.size()) return box;
        const PatchSurface& surface = patches.surfaces[static_cast<size_t>(s)];
        for (int32_t v = 0; v < surface.vertexCount; ++v) {
            box.add(patches.vertices[static_cast<size_t>(surface.firstVertex + v)].position);
        }
    } else {
        box.everywhere = true;
    }
    return box;
}

std::vector<Box3> faceBounds(const BspLevelData& level, const TessellatedPatches& patches) {
    std::vector<Box3> out(level.faces.records.size());
    for (size_t f = 0; f < out.size(); ++f) out[f] = faceBound(level, patches, f);
    return out;
}
