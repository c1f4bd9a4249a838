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
        const int64_t v = static_cast<int64_t>(face.firstVertex) + meshverts[face.firstMeshvert + k];
        if (v >= 0 && v < static_cast<int64_t>(vertexes.size())) box.add(vertexes[static_cast<size_t>(v)].position);
    }
    return box;
}

}  // namespace

std::vector<Box3> faceBounds(const BspLevelData& level, const TessellatedPatches& patches) {
    const std::vector<BspFace>& faces = level.faces.records;
    std::vector<Box3> out(faces.size());
    for (size_t f = 0; f < faces.size(); ++f) {
        const BspFace& face = faces[f];
        if (face.type == FACE_POLYGON || face.type == FACE_MESH) {
            out[f] = meshvertBounds(face, level);
        } else if (face.type == FACE_PATCH) {
            const int32_t s = f < patches.surfaceOfFace.size() ? patches.surfaceOfFace[f] : -1;
            if (s < 0 || static_cast<size_t>(s) >= patches.surfaces.size()) continue;
            const PatchSurface& surface = patches.surfaces[static_cast<size_t>(s)];
            for (int32_t v = 0; v < surface.vertexCount; ++v) {
                out[f].add(patches.vertices[static_cast<size_t>(surface.firstVertex + v)].position);
            }
        } else {
            out[f].everywhere = true;
        }
    }
    return out;
}
