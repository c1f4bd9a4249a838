#include "bsp/passbatches.h"

#include <cstddef>
#include <cstdint>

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

void planBatches(const std::vector<PassState>& states, const std::vector<IndexRange>& ranges, BatchPlan& plan,
                 PassFootprints* footprints, const PlanOptions& options) {
    plan.batches.clear();
    plan.ranges.clear();
    plan.drawnInFront = 0;
    const size_t count = states.size() < ranges.size() ? states.size() : ranges.size();
    const ScreenShapes* shapes = footprints ? footprints->shapes() : nullptr;
    // Whether passes i and p may reach one pixel.
    const auto mayShare = [&](size_t i, size_t p) {
        const uint32_t a = static_cast<uint32_t>(i), b = static_cast<uint32_t>(p);
        if (!rectsMayOverlap(footprints->rect(a), footprints->rect(b))) return false;
        if (!shapes) return true;
        const int32_t sa = footprints->shape(a);
        const int32_t sb = sa < 0 ? -1 : footprints->shape(b);
        if (sa < 0 || sb < 0) return true;
        return shapesMayShareAPixel(*shapes, sa, sb, states[i].program == states[p].program);
    };
    constexpr uint32_t kNone = UINT32_MAX;
    plan.nextInBatch.assign(count, kNone);
    plan.lastInBatch.clear();

    for (size_t i = 0; i < count; ++i) {
        const PassState& state = states[i];
        size_t target = plan.batches.size();  // none yet
        bool insert = false;  // target is where a new batch goes
        if (!plan.batches.empty() && plan.batches.back().state == state) {
            target = plan.batches.size() - 1;
        } else if (footprints && ranges[i].count > 0) {
            // The latest batch of this state, not too far back; then the
            // pass may join it only if it shares no pixel with any pass
            // planned after it, each of which it would now be drawn before,
            // or hides those it shares pixels with.
            size_t candidate = plan.batches.size();
            const size_t oldest = plan.batches.size() > options.lookBack ? plan.batches.size() - options.lookBack : 0;
            for (size_t b = plan.batches.size(); b-- > oldest;) {
                if (plan.batches[b].state == state) {
                    candidate = b;
                    break;
                }
            }
            const bool anywhere = footprints->rect(static_cast<uint32_t>(i)).anywhere;
            // The latest batches first: they hold the faces drawn just
            // before this one, its likeliest neighbours on screen. Each
            // batch passed leaves the pass free to be drawn before it; one
            // holding a pass that this one hides is worth passing, since
            // that pass's fragments then fail the depth test where they
            // meet this one's instead of being shaded and covered.
            uint32_t budget = options.lookBack;
            bool blocked = anywhere || (candidate == plan.batches.size() && !options.nearerFirst);
            size_t worth = plan.batches.size();    // the earliest such batch with a pass it hides
            bool hidesAny = false;
            for (size_t b = plan.batches.size(); b-- > oldest && !blocked;) {
                if (b == candidate) break;
                bool hides = false;
                for (uint32_t p = plan.batches[b].firstPass; p != kNone && !blocked; p = plan.nextInBatch[p]) {
                    if (budget-- == 0 || ranges[p].count == 0) {
                        blocked = true;
                    } else if (mayShare(i, p)) {
                        blocked = !footprints->inFront(static_cast<uint32_t>(i), p);
                        hides = !blocked;
                    }
                }
                if (blocked) break;
                hidesAny = hidesAny || hides;
                if (hides && options.nearerFirst) worth = b;
            }
            // Unblocked, the walk stopped at the candidate: every batch after
            // it was passed.
            if (!blocked && candidate < plan.batches.size()) {
                target = candidate;
                plan.drawnInFront += hidesAny ? 1 : 0;
            } else if (worth < plan.batches.size()) {
                target = worth;
                insert = true;
                ++plan.drawnInFront;
            }
        }
        if (target == plan.batches.size() || insert) {
            PassBatch batch;
            batch.state = state;
            batch.firstPass = static_cast<uint32_t>(i);
            plan.batches.insert(plan.batches.begin() + static_cast<std::ptrdiff_t>(target), batch);
            plan.lastInBatch.insert(plan.lastInBatch.begin() + static_cast<std::ptrdiff_t>(target),
                                    static_cast<uint32_t>(i));
        } else {
            plan.nextInBatch[plan.lastInBatch[target]] = static_cast<uint32_t>(i);
            plan.lastInBatch[target] = static_cast<uint32_t>(i);
        }
        ++plan.batches[target].numPasses;
    }

    // Each batch's ranges, its passes in order, joined where they touch.
    for (PassBatch& batch : plan.batches) {
        batch.firstRange = static_cast<uint32_t>(plan.ranges.size());
        for (uint32_t p = batch.firstPass; p != kNone; p = plan.nextInBatch[p]) {
            const IndexRange& range = ranges[p];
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
}
