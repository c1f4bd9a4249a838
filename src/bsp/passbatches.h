// How the passes of one frame become draw calls, decided without GL.
//
// Passes stay in the order scheduleFacePasses gave them. Consecutive passes
// whose whole draw state is equal form one batch, drawn with one call; the
// index ranges of a batch's faces are joined where one begins right where the
// previous one ends, so a batch is one glDrawElements or one
// glMultiDrawElements. GL draws the primitives of one call in order, exactly
// as it would draw them in separate calls, so batching changes no pixel.
//
// Passes are never moved past each other: with blending on for every face,
// depth test GL_LEQUAL and shaders that may move vertices or write any alpha,
// the renderer cannot tell which passes touch the same pixels.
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

    bool operator==(const PassState& other) const {
        return material == other.material && lightmap == other.lightmap && program == other.program &&
               manipX == other.manipX && manipY == other.manipY;
    }
    bool operator!=(const PassState& other) const { return !(*this == other); }
};

// Indices first .. first + count - 1 of the level's index buffer.
struct IndexRange {
    uint32_t first = 0;
    uint32_t count = 0;
};

struct PassBatch {
    PassState state;
    uint32_t firstPass = 0;  // the batch's passes, consecutive in the schedule
    uint32_t numPasses = 0;
    uint32_t firstRange = 0;  // into BatchPlan::ranges; none when no pass has triangles
    uint32_t numRanges = 0;
};

// The level's triangles as absolute vertex indices, built once when it loads:
// per face the range of `indices` that draws it. A polygon or mesh gets a
// range when its meshverts lie inside the meshvert records and every absolute
// index (firstVertex + meshvert) names a vertex record; a patch that
// tessellated gets its triangles, numbered after the level's vertices (its
// vertices follow them in the one buffer); any other face keeps an empty
// range and draws nothing. A trailing incomplete
// triangle is left out: GL ignores it in a draw of its own, but within a
// joined draw it would shift every later triangle.
void buildFaceIndices(const BspLevelData& level, const TessellatedPatches& patches,
                      std::vector<uint32_t>& indices, std::vector<IndexRange>& faceRanges);

// Kept between frames so that its storage is reused.
struct BatchPlan {
    std::vector<PassBatch> batches;
    std::vector<IndexRange> ranges;
};

// states[i] and ranges[i] belong to pass i (the face's triangles; empty
// ranges draw nothing). A pass repeated with the same state keeps its own
// range, so a face is still drawn once per pass.
void planBatches(const std::vector<PassState>& states, const std::vector<IndexRange>& ranges, BatchPlan& plan);
