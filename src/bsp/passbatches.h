// How the passes of one frame become draw calls, decided without GL.
//
// Passes whose whole draw state is equal form one batch, drawn with one
// call; the index ranges of a batch's faces are joined where one begins
// right where the previous one ends, so a batch is one glDrawElements or one
// glMultiDrawElements. GL draws the primitives of one call in order, exactly
// as it would draw them in separate calls, so batching changes no pixel.
//
// Without screen rectangles, only consecutive passes share a batch: with
// blending on for every face and depth test GL_LEQUAL, the order in which
// two passes reach a pixel decides its colour.
//
// With footprints, a pass may also join the latest earlier batch of its
// state, which draws it before the passes planned since (or, planned with
// nearerFirst, start a batch before some of them). That is allowed only
// when it shares no pixel with any of those passes, their rectangles not
// overlapping or their shapes showing it (screenshape.h), or where it does,
// it hides them (PassFootprints::inFront: either order leaves the pixel as
// the nearer, opaque pass left it). Every
// blending, depth and stencil operation reads and writes the fragment's own
// pixel alone, so a pixel's colour and depth depend only on the order of
// the fragments that reach that pixel; passes that share no pixel can be
// drawn in either order, and each pixel still sees its fragments in the
// order the schedule gave them. Whoever hands in the rectangles vouches for
// them: a pass whose program may move vertices or write elsewhere must carry
// an `anywhere` rectangle, which never moves and is never moved past.
#pragma once

#include <cstdint>
#include <vector>

#include "bsp/leveldata.h"
#include "bsp/patches.h"
#include "math/screenrect.h"
#include "math/screenshape.h"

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

// Indices first .. first + count - 1 of the level's index buffer.
struct IndexRange {
    uint32_t first = 0;
    uint32_t count = 0;

    bool operator==(const IndexRange& other) const { return first == other.first && count == other.count; }
};

struct PassBatch {
    PassState state;
    uint32_t firstPass = 0;  // the batch's first pass; later ones may not be consecutive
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

// Where the passes being planned may touch pixels: within a rectangle,
// and, where a pass has one, within its face's shape among shapes().
// Asked for only about the passes a move concerns, so that most of a
// frame's are never worked out, and the shape only where rectangles meet.
class PassFootprints {
public:
    virtual ~PassFootprints() = default;
    virtual const ScreenRect& rect(uint32_t pass) = 0;
    // An index into shapes(), or -1: the rectangle is all that is known.
    virtual int32_t shape(uint32_t pass) = 0;
    // Null: rectangles alone.
    virtual const ScreenShapes* shapes() const = 0;
    // True only when pass a hides pass b wherever both reach a pixel, in
    // either order: every fragment of a's is opaque (alpha exactly 1 under
    // source-alpha blending), passes the depth test wherever b's would, and
    // writes its depth, which lies nearer than any of b's by more than GL's
    // rounding, and b's fragments keep the depth rasterisation gives them.
    // Drawn a then b, b's fragments fail where a's were written; drawn b
    // then a, a's replace them: the pixel ends as a left it either way.
    virtual bool inFront(uint32_t a, uint32_t b) {
        (void)a;
        (void)b;
        return false;
    }
    // The same non-zero value as before promises that every pass would get
    // the answers it got then, so a plan made from them still holds (a
    // camera standing still). 0: nothing is promised.
    virtual uint64_t generation() const { return 0; }
};

// Kept between frames so that its storage is reused.
struct BatchPlan {
    std::vector<PassBatch> batches;  // in drawing order
    std::vector<IndexRange> ranges;
    // Scratch: per pass, the next pass of its batch; per batch, its last.
    std::vector<uint32_t> nextInBatch;
    std::vector<uint32_t> lastInBatch;
    // Passes drawn before one they share pixels with, which they hide.
    uint32_t drawnInFront = 0;
};

// How far back a pass looks for a batch to join: the rectangles it may
// compare before it gives up and starts a batch of its own. This bounds the
// planning of a frame to a fixed amount per pass.
constexpr uint32_t kPlanLookBack = 128;

struct PlanOptions {
    uint32_t lookBack = kPlanLookBack;
    // A pass that starts a batch of its own may start it earlier, before
    // batches holding passes it hides (PassFootprints::inFront), so that
    // their fragments fail the depth test where it covers them instead of
    // being shaded and then covered. Costs a walk back for every pass.
    bool nearerFirst = false;
};

// The deeper planning a still camera's kept plan gets: it is made once and
// drawn for as long as the camera stands.
constexpr PlanOptions kStillPlan = {512, true};

// states[i] and ranges[i] belong to pass i (the face's triangles; empty
// ranges draw nothing). A pass repeated with the same state keeps its own
// range, so a face is still drawn once per pass. footprints (null: passes
// stay in order) tells where each pass may touch pixels. A pass without
// triangles never moves, so that the state it leaves stays where it was.
void planBatches(const std::vector<PassState>& states, const std::vector<IndexRange>& ranges, BatchPlan& plan,
                 PassFootprints* footprints = nullptr, const PlanOptions& options = PlanOptions());
