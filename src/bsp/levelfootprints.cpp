/*
 * Works out, on request, where each schedule entry can touch the screen and how deep it lies, and
 * keeps the answers per entry. begin compares the new frame with the last one; when anything
 * differs it advances frame_, which makes the stored stamps stale without wiping the result
 * arrays. shape builds on rect, and inFront on depth, each filling its cache at the first
 * question. The answers index into shapes_ and depthTriangles_, which are emptied with the same
 * step, so stamps and pools must be reset together.
 */
#include "bsp/levelfootprints.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void setShapeErrors(ScreenShapes& shapes, const FootprintView& view) {
    const int32_t bits = view.subpixelBits < 4 ? 4 : (view.subpixelBits > 16 ? 16 : view.subpixelBits);
    // One step of the subpixel grid, in pixels: 4 bits give 1/16 = 0.0625, 8 bits give 1/256.
    shapes.snap = std::ldexp(1.0, -bits);
    const int32_t size = view.viewport[2] > view.viewport[3] ? view.viewport[2] : view.viewport[3];
    // The allowance grows with the longer viewport side: at 1920 pixels it is 0.0384 + 0.001 =
    // 0.0394 pixel.
    shapes.rounding = 2e-5 * size + 1e-3;
}

bool FootprintView::operator==(const FootprintView& other) const {
    // Bit for bit: a matrix that differs anywhere may place a face elsewhere.
    return std::memcmp(clip.data(), other.clip.data(), 16 * sizeof(float)) == 0 &&
           std::memcmp(viewport, other.viewport, sizeof viewport) == 0 && shapes == other.shapes &&
           subpixelBits == other.subpixelBits && depths == other.depths && depthBits == other.depthBits &&
           depthRange[0] == other.depthRange[0] && depthRange[1] == other.depthRange[1];
}

// bounds and points are compared by address only, so a change made inside them goes unnoticed
// unless clear is called first. The culling bytes and the faces are compared by value against
// copies, since the caller may refill the same vectors each frame.
void LevelFootprints::begin(const FootprintView& view, const FaceSchedule& schedule,
                            const std::vector<uint8_t>& culled, const std::vector<Box3>& bounds,
                            const FacePoints& points) {
    // A camera that stands still sees the same faces in the same places:
    // what was worked out stays, and so does the generation.
    bool same = schedule_ && view == view_ && bounds_ == &bounds && points_ == &points &&
                faces_.size() == schedule.entries.size() && culledCopy_.size() == culled.size() &&
                std::equal(culled.begin(), culled.end(), culledCopy_.begin());
    // Results are stored by entry, not by face: a schedule of equal length in another order would
    // otherwise get the wrong faces' footprints.
    for (size_t e = 0; same && e < faces_.size(); ++e) same = faces_[e] == schedule.entries[e].face;
    // Taken over even when nothing changed, because equal contents may arrive in a different
    // object and the previous one may be gone.
    schedule_ = &schedule;
    culled_ = &culled;
    if (same) return;
    ++generation_;
    faces_.resize(schedule.entries.size());
    for (size_t e = 0; e < faces_.size(); ++e) faces_[e] = schedule.entries[e].face;
    culledCopy_.assign(culled.begin(), culled.end());
    view_ = view;
    bounds_ = &bounds;
    points_ = &points;
    shapes_.clear();
    setShapeErrors(shapes_, view);
    // Stamp 0 means "never made". When the counter wraps to 0 it restarts at 1, and the stamps are
    // zeroed so that ones left from the first frames do not pass for current.
    if (++frame_ == 0) {
        frame_ = 1;
        rectMadeIn_.assign(rectMadeIn_.size(), 0);
        shapeMadeIn_.assign(shapeMadeIn_.size(), 0);
        depthMadeIn_.assign(depthMadeIn_.size(), 0);
    }
    // The arrays only grow here. A shorter schedule leaves its tail unused, and new entries start
    // with stamp 0, so they are worked out when first asked for.
    if (rectMadeIn_.size() < schedule.entries.size()) {
        rectMadeIn_.resize(schedule.entries.size(), 0);
        shapeMadeIn_.resize(schedule.entries.size(), 0);
        rects_.resize(schedule.entries.size());
        shapeOf_.resize(schedule.entries.size());
        depthMadeIn_.resize(schedule.entries.size(), 0);
        depths_.resize(schedule.entries.size());
        trianglesOf_.resize(schedule.entries.size());
    }
    depthTriangles_.clear();
}

void LevelFootprints::clear() {
    // Moving the generation tells holders of earlier answers to drop them. With schedule_ null,
    // rect answers anywhere_, shape -1 and inFront false until the next begin, which then cannot
    // take the frame for an unchanged one.
    ++generation_;
    faces_.clear();
    culledCopy_.clear();
    schedule_ = nullptr;
    culled_ = nullptr;
    bounds_ = nullptr;
    points_ = nullptr;
    shapes_.clear();
    rectMadeIn_.clear();
    shapeMadeIn_.clear();
    rects_.clear();
    shapeOf_.clear();
    depthMadeIn_.clear();
    depths_.clear();
    trianglesOf_.clear();
    depthTriangles_.clear();
}

const ScreenRect& LevelFootprints::rect(uint32_t entry) {
    if (!schedule_ || entry >= schedule_->entries.size()) return anywhere_;
    ScreenRect& out = rects_[entry];
    if (rectMadeIn_[entry] == frame_) return out;
    // Stamped before the work, so the early returns below are remembered as answers too.
    rectMadeIn_[entry] = frame_;
    out = ScreenRect();
    // A negative face number becomes a huge size_t here and fails the range check that follows.
    const size_t f = static_cast<size_t>(schedule_->entries[entry].face);
    if (f >= bounds_->size()) return out;
    if (entry < culled_->size() && (*culled_)[entry] != 0) {
        // A culled entry sends no triangle: it touches no pixel.
        out.anywhere = false;
        return out;
    }
    out = boxScreenRect(view_.clip, (*bounds_)[f], view_.viewport, kMargin);
    return out;
}

int32_t LevelFootprints::shape(uint32_t entry) {
    if (!view_.shapes || !schedule_ || entry >= schedule_->entries.size()) return -1;
    if (shapeMadeIn_[entry] == frame_) return shapeOf_[entry];
    shapeMadeIn_[entry] = frame_;
    // -1, for "no shape", is stored first; an entry that fails below is not tried again this
    // generation.
    shapeOf_[entry] = -1;
    const ScreenRect& box = rect(entry);
    const size_t f = static_cast<size_t>(schedule_->entries[entry].face);
    // Face f's points run from offsets[f] up to offsets[f + 1], so both must exist. A face with no
    // bounded rectangle, or an empty one, gets no shape.
    if (box.anywhere || box.empty() || f + 1 >= points_->offsets.size()) return -1;
    const uint32_t first = points_->offsets[f], end = points_->offsets[f + 1];
    if (end > first) shapeOf_[entry] = shapes_.add(view_.clip, view_.viewport, points_->points.data() + first, end - first);
    return shapeOf_[entry];
}

const DepthSpan& LevelFootprints::depth(uint32_t entry) {
    // Does not check the entry itself: inFront has done so before calling.
    DepthSpan& out = depths_[entry];
    if (depthMadeIn_[entry] == frame_) return out;
    depthMadeIn_[entry] = frame_;
    // lo above hi marks the span as unknown, and it stays so on every failure below.
    out.lo = 1;
    out.hi = 0;
    const size_t f = static_cast<size_t>(schedule_->entries[entry].face);
    if (f >= points_->cornerRanges.size()) return out;
    if (entry < culled_->size() && (*culled_)[entry] != 0) return out;
    const IndexRange range = points_->cornerRanges[f];
    // Added in 64 bits: a first of 4294967295 with a count of 2 would wrap to 1 in 32 bits and
    // pass.
    if (static_cast<uint64_t>(range.first) + range.count > points_->corners.size()) return out;
    corners_.clear();
    for (uint32_t k = range.first; k < range.first + range.count; ++k) {
        const uint32_t point = points_->corners[k];
        // One bad index gives up the whole face, since a span that left a corner out could claim
        // too little depth.
        if (point >= points_->positions.size()) return out;
        corners_.push_back(points_->positions[point]);
    }
    DepthSpan span;
    // The returns above may leave an older range in place; inFront does not read it, because it
    // stops at an unknown span.
    trianglesOf_[entry] = {0, 0};
    if (trianglesDepthSpan(shapes_, view_.clip, view_.viewport, view_.depthRange, corners_.data(), corners_.size(),
                           span, &scratchTriangles_)) {
        out = span;
        // Kept as first and count, not as a pointer, because appending to the shared pool may move
        // it.
        trianglesOf_[entry] = {static_cast<uint32_t>(depthTriangles_.size()),
                               static_cast<uint32_t>(scratchTriangles_.size())};
        depthTriangles_.insert(depthTriangles_.end(), scratchTriangles_.begin(), scratchTriangles_.end());
    }
    return out;
}

bool LevelFootprints::inFront(uint32_t a, uint32_t b) {
    if (!view_.depths || !schedule_ || a >= schedule_->entries.size() || b >= schedule_->entries.size() ||
        view_.depthBits < 16)
        return false;
    const DepthSpan& near = depth(a);
    // Written as a negation so that a NaN depth also counts as unknown.
    if (!(near.lo <= near.hi)) return false;
    const DepthSpan& far = depth(b);
    // If a's lowest depth is not below b's highest, a cannot be in front anywhere: 0.6 to 0.7
    // against 0.2 to 0.5 ends here.
    if (!(far.lo <= far.hi) || !(near.lo < far.hi)) return false;
    if (depthSpansApart(near, far, view_.depthBits)) return true;
    const std::pair<uint32_t, uint32_t> ta = trianglesOf_[a], tb = trianglesOf_[b];
    // Triangle by triangle costs their product: curved surfaces against
    // each other are left to their spans.
    if (static_cast<uint64_t>(ta.second) * tb.second > kMostTrianglePairs) return false;
    // Reached when the spans are not far enough apart, such as 0.2 to 0.6 against 0.5 to 0.9. The
    // pool's addresses are taken only now, after both depth calls, which may have moved it.
    return trianglesNearerWhereTheyMeet(depthTriangles_.data() + ta.first, ta.second,
                                        depthTriangles_.data() + tb.first, tb.second, view_.viewport,
                                        view_.depthBits);
}
