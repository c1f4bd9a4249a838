// How the passes of one frame become draw calls, decided without GL.
//
// Sort, then gather. A pass is *sortable* when the order in which it reaches
// a pixel cannot matter against other sortable passes: its fragments are
// opaque under the level's blending (alpha exactly 1, never discarded),
// keep their rasterised depth and land where the standard transform puts
// its vertices, and the depth test keeps the nearest fragment with depth
// writes on. Then, whatever the order, each pixel ends with the nearest
// sortable fragment; only faces lying at exactly the same depth on a pixel
// (overlapping in one plane) can come out differently. The caller decides
// which passes qualify (BatchedRenderer: materials, wireframe, "project"
// grids, transparent faces, the frame's last pass).
//
// A pass that is not sortable is a barrier: it is drawn where the schedule
// puts it, sortable passes never cross it, and consecutive barrier passes of
// equal state share a draw. Between two barriers, the sortable passes are
// gathered by state: the triangles of every pass of one state are copied
// one after another into the frame's stream of indices, so that each state
// is one glDrawElements, whatever the faces' places in the level's buffer.
// Since their order is free, the groups of a stretch are drawn nearest
// first, and each group's passes nearest first, by a distance the caller
// gives: fragments behind those already drawn then fail the depth test
// before they are shaded.
//
// Nothing is allocated per frame once the vectors have grown.
#pragma once

#include <cstdint>
#include <vector>

#include "bsp/leveldata.h"
#include "bsp/patches.h"

// Everything that differs from one pass to the next while it is drawn.
struct PassState {
    int32_t material = -1;  // BSP texture index: each has its own material
    uint32_t lightmap = 0;  // GL texture the "lightmap" slot names; 0 when unused
    uint32_t program = 0;   // GL program current while the pass is drawn
    int32_t manipX = 0;     // the pass counters, 0 unless the material's
    int32_t manipY = 0;     //   program reads them
    // What a material leaves behind and the next ones inherit: the current
    // colour (an unlit material's diffuse) and the lighting material (a lit
    // material's colours). The BSP texture whose material's values GL holds
    // while the pass is drawn, as the schedule's order leaves them; -1: what
    // GL held when the frame began.
    int32_t colourFrom = -1;
    int32_t paramsFrom = -1;

    bool operator==(const PassState& other) const {
        return material == other.material && lightmap == other.lightmap && program == other.program &&
               manipX == other.manipX && manipY == other.manipY && colourFrom == other.colourFrom &&
               paramsFrom == other.paramsFrom;
    }
    bool operator!=(const PassState& other) const { return !(*this == other); }
};

// Indices first .. first + count - 1 of an index array.
struct IndexRange {
    uint32_t first = 0;
    uint32_t count = 0;

    bool operator==(const IndexRange& other) const { return first == other.first && count == other.count; }
};

// The level's triangles as absolute vertex indices, built once when it loads:
// per face the range of `indices` that draws it. A polygon or mesh gets a
// range when its meshverts lie inside the meshvert records and every absolute
// index (firstVertex + meshvert) names a vertex record; a patch that
// tessellated gets its triangles, numbered after the level's vertices (its
// vertices follow them in the one buffer); any other face keeps an empty
// range and draws nothing. A trailing incomplete triangle is left out: GL
// ignores it in a draw of its own, but within a joined draw it would shift
// every later triangle.
void buildFaceIndices(const BspLevelData& level, const TessellatedPatches& patches,
                      std::vector<uint32_t>& indices, std::vector<IndexRange>& faceRanges);

// One draw: `count` indices of the gatherer's stream from `first`, with
// `state`. A batch of count 0 draws nothing; it is there for the state it
// leaves (the frame's last pass).
struct DrawBatch {
    PassState state;
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t passes = 0;  // passes drawn by it
};

class PassGatherer {
public:
    // Starts a frame: no batches, an empty stream. `levelIndices` (the
    // level's, from buildFaceIndices) is what the passes' ranges point into.
    void begin(const std::vector<uint32_t>* levelIndices);
    // The next pass in the schedule's order. A range outside levelIndices
    // counts as empty. A sortable pass without triangles draws nothing and
    // is dropped; a barrier without triangles still gets its batch (the
    // caller sends only those whose state must be left behind). `distance`
    // orders sortable passes, nearer (smaller) first.
    void add(const PassState& state, IndexRange range, bool sortable, float distance = 0.0f);
    // Closes the stretch being gathered, so that batches() and stream() hold
    // everything added so far in drawing order. Adding may go on afterwards.
    void finish();
    // Empties batches and stream after they were drawn, keeping their
    // storage; the frame goes on.
    void drawn();

    const std::vector<DrawBatch>& batches() const { return batches_; }
    const std::vector<uint32_t>& stream() const { return stream_; }
    // Indices held, drawn or waiting, for callers that bound the stream.
    size_t heldIndices() const { return stream_.size() + pendingIndices_; }
    size_t capacity() const;

private:
    struct Group {
        PassState state;
        uint32_t count = 0;   // indices
        uint32_t passes = 0;
        uint32_t cursor = 0;  // where the next pass's indices go
        float nearest = 0.0f;
    };
    struct Pending {
        uint32_t group;
        float distance;
        IndexRange range;
    };
    uint32_t groupOf(const PassState& state);
    // Empties the stretch being gathered and starts the next.
    void nextStretch();
    void appendBarrier(const PassState& state, IndexRange range);

    const std::vector<uint32_t>* levelIndices_ = nullptr;
    std::vector<DrawBatch> batches_;
    std::vector<uint32_t> stream_;
    // The stretch being gathered: its groups, in order of first appearance,
    // and its passes, each with its group.
    std::vector<Group> groups_;
    std::vector<Pending> pending_;
    size_t pendingIndices_ = 0;
    std::vector<uint32_t> order_;  // scratch: groups in drawing order
    // Per material, the latest group of it in this stretch, chained through
    // groupNext_ to the others of the same material; valid while
    // materialStretch_ equals stretch_.
    std::vector<uint32_t> materialGroup_;
    std::vector<uint32_t> materialStretch_;
    std::vector<uint32_t> groupNext_;
    uint32_t stretch_ = 0;
};
