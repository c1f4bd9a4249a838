/*
 * Lays the level's faces out as one index list and gathers a frame's passes over it into draw
 * batches. buildFaceIndices gives each face a range of that list; PassGatherer takes such ranges
 * through add, after begin. Sortable passes wait, grouped by state, until a pass that is not
 * sortable arrives or finish is called; their groups are then written nearest first. No pass moves
 * across an unsortable one. finish must run before the batches are read, or the last waiting
 * passes are missing from them.
 */
#include "bsp/passbatches.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// A face that cannot be drawn keeps the default range set here, so faceRanges has an entry for
// each face.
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
            // With 1000 level vertices and a patch whose firstVertex is 50, patch index 3 becomes
            // 1053.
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
        // Drops an incomplete last triangle: 8 meshverts give 6 indices.
        const int32_t count = face.numMeshverts / 3 * 3;
        bool inside = true;
        for (int32_t k = 0; k < count && inside; ++k) {
            // Summed in 64 bits, so a negative or too large index is caught before it is narrowed.
            const int64_t index = static_cast<int64_t>(face.firstVertex) + meshverts[face.firstMeshvert + k];
            inside = index >= 0 && index < numVertexes;
            indices.push_back(static_cast<uint32_t>(index));
        }
        if (!inside) {
            // Takes back the indices already pushed, the bad one included, so the next face starts
            // where this one did.
            indices.resize(first);
            continue;
        }
        faceRanges[f] = {static_cast<uint32_t>(first), static_cast<uint32_t>(count)};
    }
}

namespace {
constexpr uint32_t kNoGroup = UINT32_MAX;
}  // namespace

// Keeps the pointer, not a copy: the list must stay alive and unchanged until the last finish.
// With null, all ranges become empty in add.
void PassGatherer::begin(const std::vector<uint32_t>* levelIndices) {
    levelIndices_ = levelIndices;
    batches_.clear();
    stream_.clear();
    nextStretch();
}

void PassGatherer::nextStretch() {
    groups_.clear();
    groupNext_.clear();
    pending_.clear();
    pendingIndices_ = 0;
    // A new stamp makes all per-material chains stale at once, without clearing them. 0 is never
    // the current stamp, so slots that groupOf adds with 0 start out stale.
    if (++stretch_ == 0) {
        // Stamps wrapped: forget every old one.
        materialStretch_.assign(materialStretch_.size(), 0);
        stretch_ = 1;
    }
}

// Counts elements, not bytes; it stays the same as long as none of the arrays reallocates.
size_t PassGatherer::capacity() const {
    return batches_.capacity() + stream_.capacity() + groups_.capacity() + pending_.capacity() +
           order_.capacity() + materialGroup_.capacity() + materialStretch_.capacity() + groupNext_.capacity();
}

// Groups of one material form a chain, newest first, so a lookup compares few states. Negative
// materials share slot 0 with material 0; comparing the whole state keeps them apart.
uint32_t PassGatherer::groupOf(const PassState& state) {
    const size_t m = state.material >= 0 ? static_cast<size_t>(state.material) : 0;
    if (m >= materialGroup_.size()) {
        materialGroup_.resize(m + 1, kNoGroup);
        materialStretch_.resize(m + 1, 0);
    }
    if (materialStretch_[m] == stretch_) {
        for (uint32_t g = materialGroup_[m]; g != kNoGroup; g = groupNext_[g])
            if (groups_[g].state == state) return g;
    } else {
        materialStretch_[m] = stretch_;
        materialGroup_[m] = kNoGroup;
    }
    const uint32_t g = static_cast<uint32_t>(groups_.size());
    Group group;
    group.state = state;
    groups_.push_back(group);
    groupNext_.push_back(materialGroup_[m]);
    materialGroup_[m] = g;
    return g;
}

void PassGatherer::add(const PassState& state, IndexRange range, bool sortable, float distance) {
    const size_t levelSize = levelIndices_ ? levelIndices_->size() : 0;
    if (static_cast<uint64_t>(range.first) + range.count > levelSize) range = IndexRange();
    if (!sortable) {
        // Flushes the waiting passes first, so they are drawn before this one. An empty range
        // still acts as a barrier.
        finish();
        appendBarrier(state, range);
        return;
    }
    if (range.count == 0) return;
    const uint32_t g = groupOf(state);
    Group& group = groups_[g];
    if (group.passes == 0 || distance < group.nearest) group.nearest = distance;
    group.count += range.count;
    group.passes += 1;
    pending_.push_back({g, distance, range});
    pendingIndices_ += range.count;
}

void PassGatherer::appendBarrier(const PassState& state, IndexRange range) {
    const uint32_t at = static_cast<uint32_t>(stream_.size());
    if (range.count > 0) {
        const uint32_t* from = levelIndices_->data() + range.first;
        stream_.insert(stream_.end(), from, from + range.count);
    }
    // Drawn right after the last batch with the same state, it may as well
    // be part of that draw.
    if (!batches_.empty()) {
        DrawBatch& last = batches_.back();
        // The ranges must also touch in the stream, since a batch is a single run of indices.
        if (last.state == state && last.first + last.count == at) {
            last.count += range.count;
            last.passes += 1;
            return;
        }
    }
    DrawBatch batch;
    batch.state = state;
    batch.first = at;
    batch.count = range.count;
    batch.passes = 1;
    batches_.push_back(batch);
}

void PassGatherer::finish() {
    if (groups_.empty()) return;
    order_.clear();
    for (uint32_t g = 0; g < groups_.size(); ++g) order_.push_back(g);
    // Ties go to the group opened first, which keeps the order of batches the same from run to
    // run.
    std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
        if (groups_[a].nearest != groups_[b].nearest) return groups_[a].nearest < groups_[b].nearest;
        return a < b;
    });
    // Sorted across all groups; the copy below keeps this order, so each group's passes also run
    // near to far.
    std::sort(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
        return a.distance < b.distance;
    });
    uint32_t at = static_cast<uint32_t>(stream_.size());
    for (uint32_t g : order_) {
        // Reserves each group's run: from 30, counts of 6 and 9 put the cursors at 30 and 36 and
        // end the stream at 45.
        groups_[g].cursor = at;
        DrawBatch batch;
        batch.state = groups_[g].state;
        batch.first = at;
        batch.count = groups_[g].count;
        batch.passes = groups_[g].passes;
        batches_.push_back(batch);
        at += groups_[g].count;
    }
    stream_.resize(at);
    // Not null here: a group exists only if a non-empty range passed the check in add.
    const uint32_t* level = levelIndices_->data();
    for (const Pending& p : pending_) {
        Group& group = groups_[p.group];
        std::copy(level + p.range.first, level + p.range.first + p.range.count, stream_.data() + group.cursor);
        group.cursor += p.range.count;
    }
    nextStretch();
}

// Empties only the output; waiting passes stay, and later batches count their first index from 0
// again.
void PassGatherer::drawn() {
    batches_.clear();
    stream_.clear();
}
