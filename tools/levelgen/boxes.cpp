/*
 * Answers the geometric questions of level building: which boxes overlap, where they touch, what
 * is left of a face once holes are cut, and whether a line stays inside a set of boxes. boxSide()
 * turns a box face into a rectangle, and sideContact() narrows it to the part another box touches;
 * such rectangles fit subtractRects() as holes and splitRect() as input. The functions keep no
 * state. Only segmentInside() leaves integers and so needs tolerances.
 */
#include "levelgen/boxes.h"

#include <algorithm>
#include <utility>

// The axes follow in a cycle, x to y to z and back to x, for an axis from 0 to 2.
int uAxis(int axis) {
    return (axis + 1) % 3;
}
int vAxis(int axis) {
    return (axis + 2) % 3;
}

IntBox makeBox(int x0, int y0, int z0, int x1, int y1, int z1) {
    IntBox b;
    b.lo[0] = x0;
    b.lo[1] = y0;
    b.lo[2] = z0;
    b.hi[0] = x1;
    b.hi[1] = y1;
    b.hi[2] = z1;
    return b;
}

bool volumesOverlap(const IntBox& a, const IntBox& b) {
    for (int i = 0; i < 3; ++i) {
        // One separating axis is enough. Equality counts as apart, so boxes that merely share a
        // face do not overlap.
        if (a.hi[i] <= b.lo[i] || b.hi[i] <= a.lo[i]) return false;
    }
    return true;
}

bool boxContains(const IntBox& outer, const IntBox& inner) {
    for (int i = 0; i < 3; ++i) {
        if (inner.lo[i] < outer.lo[i] || inner.hi[i] > outer.hi[i]) return false;
    }
    return true;
}

IntRect boxSide(const IntBox& box, int side) {
    IntRect r;
    r.axis = side / 2;
    // Side 3 gives axis 1 and an odd remainder, so the rectangle lies at the box's high y.
    r.at = (side % 2) ? box.hi[r.axis] : box.lo[r.axis];
    const int u = uAxis(r.axis), v = vAxis(r.axis);
    r.lo[0] = box.lo[u];
    r.hi[0] = box.hi[u];
    r.lo[1] = box.lo[v];
    r.hi[1] = box.hi[v];
    return r;
}

namespace {

// The in-plane overlap of a rectangle with the u/v extent of a box.
bool inPlaneOverlap(const IntRect& rect, const IntBox& box, int lo[2], int hi[2]) {
    const int axes[2] = {uAxis(rect.axis), vAxis(rect.axis)};
    for (int k = 0; k < 2; ++k) {
        lo[k] = std::max(rect.lo[k], box.lo[axes[k]]);
        hi[k] = std::min(rect.hi[k], box.hi[axes[k]]);
        // An edge or corner contact has no area and fails here. The outputs may then be only
        // partly written, so callers must not use them after false.
        if (lo[k] >= hi[k]) return false;
    }
    return true;
}

}  // namespace

bool sideContact(const IntBox& a, int side, const IntBox& b, IntRect& contact) {
    const IntRect face = boxSide(a, side);
    const bool high = side % 2;
    // The boxes must meet face to face: a's high side is compared with b's low face, and the other
    // way round. A box that reaches past the plane does not count as a contact.
    if ((high ? b.lo[face.axis] : b.hi[face.axis]) != face.at) return false;
    contact = face;
    return inPlaneOverlap(face, b, contact.lo, contact.hi);
}

bool rectTouchesBox(const IntRect& rect, const IntBox& box) {
    if (rect.at < box.lo[rect.axis] || rect.at > box.hi[rect.axis]) return false;
    int lo[2], hi[2];
    return inPlaneOverlap(rect, box, lo, hi);
}

std::vector<IntRect> subtractRects(const IntRect& whole, const std::vector<IntRect>& holes) {
    std::vector<int> cuts[2];
    for (int k = 0; k < 2; ++k) {
        cuts[k] = {whole.lo[k], whole.hi[k]};
        for (const IntRect& h : holes) {
            for (int c : {h.lo[k], h.hi[k]}) {
                // Hole edges on or beyond the border add no cut, since the border itself is
                // already in the list.
                if (c > whole.lo[k] && c < whole.hi[k]) cuts[k].push_back(c);
            }
        }
        std::sort(cuts[k].begin(), cuts[k].end());
        // Holes with a common edge give the same cut twice, which would make cells of zero width.
        // unique() removes only adjacent repeats, hence the sort before it.
        cuts[k].erase(std::unique(cuts[k].begin(), cuts[k].end()), cuts[k].end());
    }

    auto covered = [&](size_t i, size_t j) {
        // Cells lie between consecutive cuts, so a hole covers a cell whole
        // or not at all: testing its low corner is enough.
        const int u = cuts[0][i], v = cuts[1][j];
        for (const IntRect& h : holes) {
            if (u >= h.lo[0] && u < h.hi[0] && v >= h.lo[1] && v < h.hi[1]) return true;
        }
        return false;
    };

    // For a 100 by 100 whole with a hole at u 40 to 60 and v 0 to 50, the first row gives runs 0
    // to 40 and 60 to 100. The second gives 0 to 100, which matches neither, so both close and
    // three rectangles result.
    std::vector<IntRect> done;
    std::vector<IntRect> open;  // rectangles that may still grow along v
    for (size_t j = 0; j + 1 < cuts[1].size(); ++j) {
        std::vector<std::pair<int, int>> runs;
        for (size_t i = 0; i + 1 < cuts[0].size(); ++i) {
            if (covered(i, j)) continue;
            // A covered cell leaves a gap between the last run's end and this cut, so the next
            // free cell starts a new run.
            if (!runs.empty() && runs.back().second == cuts[0][i]) {
                runs.back().second = cuts[0][i + 1];
            } else {
                runs.emplace_back(cuts[0][i], cuts[0][i + 1]);
            }
        }
        std::vector<IntRect> next;
        for (const auto& run : runs) {
            auto same = std::find_if(open.begin(), open.end(), [&](const IntRect& r) {
                return r.lo[0] == run.first && r.hi[0] == run.second;
            });
            IntRect r;
            if (same != open.end()) {
                r = *same;
                // Taking the match out leaves in open only the rectangles that this row did not
                // continue; those are finished after the loop.
                open.erase(same);
            } else {
                r = whole;
                r.lo[0] = run.first;
                r.hi[0] = run.second;
                r.lo[1] = cuts[1][j];
            }
            r.hi[1] = cuts[1][j + 1];
            next.push_back(r);
        }
        done.insert(done.end(), open.begin(), open.end());
        open = std::move(next);
    }
    done.insert(done.end(), open.begin(), open.end());
    std::sort(done.begin(), done.end(), [](const IntRect& a, const IntRect& b) {
        return a.lo[1] != b.lo[1] ? a.lo[1] < b.lo[1] : a.lo[0] < b.lo[0];
    });
    return done;
}

std::vector<IntRect> splitRect(const IntRect& rect, int maxSize) {
    // A length of 300 with maxSize 128 gives pieces of 128, 128 and 44.
    if (maxSize <= 0) return {rect};
    std::vector<IntRect> pieces;
    for (int v = rect.lo[1]; v < rect.hi[1]; v += maxSize) {
        for (int u = rect.lo[0]; u < rect.hi[0]; u += maxSize) {
            IntRect p = rect;
            p.lo[0] = u;
            p.hi[0] = std::min(u + maxSize, rect.hi[0]);
            p.lo[1] = v;
            p.hi[1] = std::min(v + maxSize, rect.hi[1]);
            pieces.push_back(p);
        }
    }
    return pieces;
}

bool segmentInside(const float a[3], const float b[3], const std::vector<IntBox>& boxes) {
    // Boxes are widened a little so that two rooms that touch leave no gap
    // for rounding to fall into.
    const double slack = 1e-3;
    std::vector<std::pair<double, double>> spans;
    for (const IntBox& box : boxes) {
        // Clips the segment to this box as a range of t, where 0 is a and 1 is b.
        double t0 = 0.0, t1 = 1.0;
        for (int i = 0; i < 3 && t0 <= t1; ++i) {
            const double lo = box.lo[i] - slack, hi = box.hi[i] + slack;
            const double d = static_cast<double>(b[i]) - a[i];
            if (d == 0.0) {
                // The segment does not move along this axis, so dividing is impossible: it is
                // either between the faces throughout or misses the box, and t1 = -1 empties the
                // range.
                if (a[i] < lo || a[i] > hi) t1 = -1.0;
                continue;
            }
            double enter = (lo - a[i]) / d, leave = (hi - a[i]) / d;
            // When the segment runs towards lower coordinates it meets the high face first.
            if (enter > leave) std::swap(enter, leave);
            t0 = std::max(t0, enter);
            t1 = std::min(t1, leave);
        }
        if (t0 <= t1) spans.emplace_back(t0, t1);
    }
    std::sort(spans.begin(), spans.end());
    double reached = 0.0;
    for (const auto& s : spans) {
        // Spans are sorted by start, so no later one can fill this gap: 0 to 0.4 followed by 0.5
        // to 1 stops at 0.4 and fails. With no spans at all, reached stays 0 and the answer is
        // false.
        if (s.first > reached + 1e-9) break;
        reached = std::max(reached, s.second);
    }
    return reached >= 1.0 - 1e-9;
}
