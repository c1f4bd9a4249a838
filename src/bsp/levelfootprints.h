// Where each face of a frame's schedule can touch pixels, worked out on
// request for the renderer's pass planning (passbatches.h): a rectangle
// from the face's box, and, when the frame is drawn filled and sampled at
// pixel centres, the face's screen shape (screenshape.h). Most faces are
// never asked about: only those whose passes could join an earlier draw, and
// those they would move past.
//
// Order: begin once per frame, after the schedule and culling are decided
// and with the frame's matrices in hand -> footprint(entry) any number of
// times while the frame is drawn.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "bsp/facebounds.h"
#include "bsp/facepasses.h"
#include "bsp/passbatches.h"
#include "math/box3.h"
#include "math/screenrect.h"
#include "math/screenshape.h"

// How the frame is drawn, as far as footprints care.
struct FootprintView {
    Matrix4 clip;                       // projection x modelview
    int32_t viewport[4] = {0, 0, 0, 0};  // x, y, width, height
    bool shapes = false;                // filled polygons sampled at pixel centres
    int32_t subpixelBits = 4;           // GL_SUBPIXEL_BITS
    // Whether the frame's GL state lets a nearer fragment hide a farther
    // one whatever their order (see PassFootprints::inFront), and the depth
    // buffer it is judged with.
    bool depths = false;
    int32_t depthBits = 0;                  // GL_DEPTH_BITS
    double depthRange[2] = {0.0, 1.0};      // glDepthRange

    bool operator==(const FootprintView& other) const;
};

// How far GL may place a vertex from where the view's matrix puts it
// (ScreenShapes::snap and rounding).
void setShapeErrors(ScreenShapes& shapes, const FootprintView& view);

class LevelFootprints : public PassFootprints {
public:
    // Rectangles are widened by this many pixels all round.
    static constexpr int32_t kMargin = 2;
    // The most pairs of triangles inFront compares plane by plane.
    static constexpr uint64_t kMostTrianglePairs = 4096;

    // The frame's view; the vectors are the level's and must outlive the
    // frame. culled (per entry, may be shorter): entries that send nothing.
    void begin(const FootprintView& view, const FaceSchedule& schedule, const std::vector<uint8_t>& culled,
               const std::vector<Box3>& bounds, const FacePoints& points);
    // By schedule entry: `anywhere` outside the schedule or for a face
    // without a box; empty for a culled entry.
    const ScreenRect& rect(uint32_t entry) override;
    int32_t shape(uint32_t entry) override;
    const ScreenShapes* shapes() const override { return view_.shapes ? &shapes_ : nullptr; }
    // Both entries' faces have every corner between the near and far planes
    // and within the guard band, and wherever both can reach a sample, a's
    // fragment lies nearer than b's by more than GL's rounding and a step of
    // the depth buffer: all of a's depths below all of b's, or, triangle by
    // triangle, where their planes meet on screen.
    bool inFront(uint32_t a, uint32_t b) override;
    // Moves on whenever begin is handed another view, another schedule's
    // faces, other culling or other level vectors, and at clear; what was
    // worked out in a frame of the same generation is kept.
    uint64_t generation() const override { return generation_; }
    // Forgets the level's vectors.
    void clear();

private:
    FootprintView view_;
    const FaceSchedule* schedule_ = nullptr;
    const std::vector<uint8_t>* culled_ = nullptr;
    const std::vector<Box3>* bounds_ = nullptr;
    const FacePoints* points_ = nullptr;
    ScreenShapes shapes_;
    uint64_t generation_ = 1;
    // What the current generation was begun with: per entry, its face.
    std::vector<int32_t> faces_;
    std::vector<uint8_t> culledCopy_;
    uint32_t frame_ = 0;
    // Per entry, the frame its rectangle and its shape were made in.
    std::vector<uint32_t> rectMadeIn_;
    std::vector<uint32_t> shapeMadeIn_;
    std::vector<ScreenRect> rects_;
    std::vector<int32_t> shapeOf_;
    // Per entry, the frame its depth span was worked out in, and the span
    // (lo > hi: unknown).
    std::vector<uint32_t> depthMadeIn_;
    std::vector<DepthSpan> depths_;
    // Per entry, its triangles' planes: depthTriangles_[first, first + count).
    std::vector<std::pair<uint32_t, uint32_t>> trianglesOf_;
    std::vector<DepthTriangle> depthTriangles_;
    std::vector<DepthTriangle> scratchTriangles_;
    std::vector<std::array<float, 3>> corners_;  // scratch
    const DepthSpan& depth(uint32_t entry);
    ScreenRect anywhere_;
};
