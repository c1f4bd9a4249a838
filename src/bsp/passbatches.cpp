#include "bsp/passbatches.h"

#include <cstddef>

void buildFaceIndices(const BspLevelData& level, const TessellatedPatches& patches,
                      std::vector<uint32_t>& indices, std::vector<IndexRange>& faceRanges) {
    const std::vector<BspFace>& faces = level.faces.records;
    const std::vector<int32_t>& meshverts = level.meshverts.records;
    const int64_t numVertexes = static_cast<int64_t>(level.vertexes.records.size());
    faceRanges.assign(faces.size(), IndexRange());
    indices.clear();
    indices.reserve(meshverts.size() + patches.indices.size());
    for (size_t f = 0; f < faces.size(); ++f) {
        const BspFace& face = faces[f];
        const size_t first = indices.size();
        if (face.type == FACE_PATCH) {
            // Tessellated vertices follow the level's in the one buffer.
            const int32_t s = f < patches.surfaceOfFace.size() ? patches.surfaceOfFace[f] : -1;
            if (s < 0 || static_cast<size_t>(s) >= patches.surfaces.size()) continue;
            const PatchSurface& surface = patches.surfaces[static_cast<size_t>(s)];
            const uint32_t base = static_cast<uint32_t>(numVertexes + surface.firstVertex);
            for (int32_t k = 0; k < surface.indexCount; ++k)
                indices.push_back(base + patches.indices[static_cast<size_t>(surface.firstIndex + k)]);
            faceRanges[f] = {static_cast<uint32_t>(first), static_cast<uint32_t>(surface.indexCount)};
            continue;
        }
        if ((face.type != FACE_POLYGON && face.type != FACE_MESH) || face.numMeshverts <= 0 ||
            face.firstMeshvert < 0 ||
            static_cast<int64_t>(face.firstMeshvert) + face.numMeshverts > static_cast<int64_t>(meshverts.size()))
            continue;
        const int32_t count = face.numMeshverts / 3 * 3;
        bool inside = true;
        for (int32_t k = 0; k < count && inside; ++k) {
            const int64_t index = static_cast<int64_t>(face.firstVertex) + meshverts[face.firstMeshvert + k];
            inside = index >= 0 && index < numVertexes;
            indices.push_back(static_cast<uint32_t>(index));
        }
        if (!inside) {
            indices.resize(first);
            continue;
        }
        faceRanges[f] = {static_cast<uint32_t>(first), static_cast<uint32_t>(count)};
    }
}

void planBatches(const std::vector<PassState>& states, const std::vector<IndexRange>& ranges, BatchPlan& plan) {
    plan.batches.clear();
    plan.ranges.clear();
    const size_t count = states.size() < ranges.size() ? states.size() : ranges.size();
    for (size_t i = 0; i < count; ++i) {
        if (plan.batches.empty() || plan.batches.back().state != states[i]) {
            PassBatch batch;
            batch.state = states[i];
            batch.firstPass = static_cast<uint32_t>(i);
            batch.firstRange = static_cast<uint32_t>(plan.ranges.size());
            plan.batches.push_back(batch);
        }
        PassBatch& batch = plan.batches.back();
        ++batch.numPasses;
        const IndexRange& range = ranges[i];
        if (range.count == 0) continue;
        if (batch.numRanges > 0) {
            IndexRange& last = plan.ranges.back();
            if (last.first + last.count == range.first) {
                last.count += range.count;
                continue;
            }
        }
        plan.ranges.push_back(range);
        ++batch.numRanges;
    }
}
