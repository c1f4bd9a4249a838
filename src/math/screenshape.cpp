#include "math/screenshape.h"

#include <algorithm>
#include <cmath>

namespace {

// Edges shorter than this turn too much when their ends move to be used as
// a separating line.
constexpr double kShortestEdge = 0.5;

// Plain comparisons: these run per pixel column and per point, and the
// library's fmin/fmax are calls.
inline double minOf(double a, double b) { return b < a ? b : a; }
inline double maxOf(double a, double b) { return a < b ? b : a; }

// The window point of a world point, when it lies inside the clip volume
// (by a share of w that GL's rounding cannot take it out of).
bool projectInside(const Matrix4& clip, const int32_t viewport[4], const std::array<float, 3>& world,
                   ShapePoint& out) {
    constexpr double kInside = 1.0 - 1e-5;
    const double p[3] = {world[0], world[1], world[2]};
    double c[4];
    for (int r = 0; r < 4; ++r)
        c[r] = clip.at(0, r) * p[0] + clip.at(1, r) * p[1] + clip.at(2, r) * p[2] + clip.at(3, r);
    const double limit = c[3] * kInside;
    if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]) || !(c[3] > 0) ||
        !(std::fabs(c[0]) < limit) || !(std::fabs(c[1]) < limit) || !(std::fabs(c[2]) < limit))
        return false;
    out.x = viewport[0] + (c[0] / c[3] + 1.0) * 0.5 * viewport[2];
    out.y = viewport[1] + (c[1] / c[3] + 1.0) * 0.5 * viewport[3];
    out.world = world;
    return true;
}

double cross(const ShapePoint& o, const ShapePoint& a, const ShapePoint& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double squaredDistanceToSegment(double x, double y, const ShapePoint& p, const ShapePoint& q) {
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double squared = dx * dx + dy * dy;
    double t = squared > 0 ? ((x - p.x) * dx + (y - p.y) * dy) / squared : 0.0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const double ex = x - (p.x + t * dx), ey = y - (p.y + t * dy);
    return ex * ex + ey * ey;
}

// Whether a pixel centre lies within `reach` of the segment p -> q (a point
// when p == q). Walks the segment along its longer axis; in each column (or
// row) only centres within 2 * reach of the segment's crossing can be
// within reach of it, since the slope is at most 1 along that axis.
bool pixelCentreNear(const ShapePoint& p, const ShapePoint& q, double reach) {
    // A centre within reach lies within reach of the segment's span on each
    // axis; most edges run along a row or column clear of the centres.
    const auto noCentreWithin = [](double lo, double hi) { return std::floor(hi - 0.5) < std::ceil(lo - 0.5); };
    if (noCentreWithin(minOf(p.x, q.x) - reach, maxOf(p.x, q.x) + reach) ||
        noCentreWithin(minOf(p.y, q.y) - reach, maxOf(p.y, q.y) + reach))
        return false;
    const bool alongX = std::fabs(q.x - p.x) >= std::fabs(q.y - p.y);
    const double pu = alongX ? p.x : p.y, pv = alongX ? p.y : p.x;
    const double qu = alongX ? q.x : q.y, qv = alongX ? q.y : q.x;
    const double span = qu - pu;
    const double band = 2 * reach;
    const double squaredReach = reach * reach;
    const double first = std::floor(minOf(pu, qu) - reach - 0.5);
    const double last = std::ceil(maxOf(pu, qu) + reach - 0.5);
    // A contact widened far past any window (a face slanting almost along
    // the line) is not walked: it counts as near a centre.
    if (!(last - first <= 8192)) return true;
    for (double i = first; i <= last; ++i) {
        const double cu = i + 0.5;
        double t = span != 0 ? (cu - pu) / span : 0.0;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        const double v = pv + t * (qv - pv);
        for (double j = std::ceil(v - band - 0.5); j + 0.5 <= v + band; ++j) {
            const double cv = j + 0.5;
            const double d = alongX ? squaredDistanceToSegment(cu, cv, p, q) : squaredDistanceToSegment(cv, cu, p, q);
            if (d <= squaredReach) return true;
        }
    }
    return false;
}

// Whether the line along hull edge p -> q of `inner` (its points to the
// left) keeps every other point of `inner` strictly inside and every point
// of `outer` strictly outside, but for points of `outer` at the same place
// as p or q, where the two faces touch.
bool separatedAlong(const ScreenShapes& set, const ScreenShapes::Shape& inner, const ScreenShapes::Shape& outer,
                    uint32_t pi, uint32_t qi, bool sameTransform) {
    const ShapePoint& p = set.points[inner.firstPoint + pi];
    const ShapePoint& q = set.points[inner.firstPoint + qi];
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(length >= kShortestEdge)) return false;
    // How far a point may move towards the line once the line's ends and
    // the point itself are rounded onto GL's grid: the line moves at
    // parameter t by the blend of its ends' moves.
    const auto clearance = [&](const ShapePoint& v) {
        const double t = ((v.x - p.x) * dx + (v.y - p.y) * dy) / (length * length);
        return set.snap * std::sqrt(2.0) * (1.0 + std::fabs(t) + std::fabs(1.0 - t)) + 2 * set.rounding;
    };
    // Signed distance, positive inside (to the left of p -> q).
    const auto inside = [&](const ShapePoint& v) { return (dx * (v.y - p.y) - dy * (v.x - p.x)) / length; };

    for (uint32_t k = 0; k < inner.numPoints; ++k) {
        if (k == pi || k == qi) continue;
        const ShapePoint& v = set.points[inner.firstPoint + k];
        if (!(inside(v) >= clearance(v))) return false;
    }
    bool sharesP = false, sharesQ = false;
    // Points of `outer` lying on the line itself, not shared: the faces
    // touch along part of it (one face's corner on the other's edge).
    // On the line: as far from it as rounding alone can put a point.
    const double onLine = 2 * set.rounding;
    double nearLo = INFINITY, nearHi = -INFINITY;
    const auto param = [&](const ShapePoint& v) { return ((v.x - p.x) * dx + (v.y - p.y) * dy) / length; };
    for (uint32_t k = 0; k < outer.numPoints; ++k) {
        const ShapePoint& v = set.points[outer.firstPoint + k];
        if (v.world == p.world) {
            sharesP = true;
            continue;
        }
        if (v.world == q.world) {
            sharesQ = true;
            continue;
        }
        const double d = -inside(v);
        if (d >= clearance(v)) continue;
        if (!(std::fabs(d) <= onLine)) return false;
        nearLo = minOf(nearLo, param(v));
        nearHi = maxOf(nearHi, param(v));
    }
    if (nearLo > nearHi) {
        if (!sharesP && !sharesQ) return true;
        if (sameTransform) {
            // Shared points land on the same grid point for both faces.
            // Along a shared edge GL gives each pixel centre to one of them;
            // where they meet at a point alone, no centre may lie on it.
            const double reach = set.snap + set.rounding;
            return !(sharesP && pixelCentreNear(p, p, reach)) && !(sharesQ && pixelCentreNear(q, q, reach));
        }
        // Two transforms may place a shared point apart by their rounding,
        // and GL's grid by a step more: no pixel centre may lie that close
        // to where the faces touch.
        const double reach = set.snap * std::sqrt(2.0) + 2 * set.rounding;
        if (sharesP && sharesQ) return !pixelCentreNear(p, q, reach);
        return !pixelCentreNear(sharesP ? p : q, sharesP ? p : q, reach);
    }
    // The faces touch along the line. Once GL has placed their vertices
    // (each moves by at most half a grid step and the rounding), a pixel
    // centre both cover lies within `reach` of the line. Where each face can
    // come that close to the line is its stretch on the line, widened by
    // how far its body slants along the line per unit of depth; the two
    // stretches overlap in the segment they may both reach, and no pixel
    // centre may lie near it.
    if (sharesP) nearLo = minOf(nearLo, 0.0), nearHi = maxOf(nearHi, 0.0);
    if (sharesQ) nearLo = minOf(nearLo, length), nearHi = maxOf(nearHi, length);
    const double reach = set.snap / std::sqrt(2.0) + set.rounding + onLine;
    double slantInner = 0, slantOuter = 0;
    for (uint32_t k = 0; k < inner.numPoints; ++k) {
        if (k == pi || k == qi) continue;
        const ShapePoint& v = set.points[inner.firstPoint + k];
        const double t = param(v), beyond = maxOf(0.0, maxOf(-t, t - length));
        slantInner = maxOf(slantInner, beyond / inside(v));
    }
    for (uint32_t k = 0; k < outer.numPoints; ++k) {
        const ShapePoint& v = set.points[outer.firstPoint + k];
        const double d = -inside(v);
        if (v.world == p.world || v.world == q.world || d < clearance(v)) continue;
        const double t = param(v), beyond = maxOf(0.0, maxOf(nearLo - t, t - nearHi));
        slantOuter = maxOf(slantOuter, beyond / d);
    }
    const double lo = maxOf(-reach * slantInner, nearLo - reach * slantOuter);
    const double hi = minOf(length + reach * slantInner, nearHi + reach * slantOuter);
    if (lo > hi) return true;
    ShapePoint a = p, b = p;
    a.x = p.x + dx / length * lo;
    a.y = p.y + dy / length * lo;
    b.x = p.x + dx / length * hi;
    b.y = p.y + dy / length * hi;
    return !pixelCentreNear(a, b, reach);
}

bool separatedByEdgeOf(const ScreenShapes& set, const ScreenShapes::Shape& inner, const ScreenShapes::Shape& outer,
                       bool sameTransform) {
    for (uint32_t h = 0; h < inner.numHull; ++h) {
        const uint32_t pi = set.hull[inner.firstHull + h];
        const uint32_t qi = set.hull[inner.firstHull + (h + 1) % inner.numHull];
        if (separatedAlong(set, inner, outer, pi, qi, sameTransform)) return true;
    }
    return false;
}

// Faces meeting at one point with edges in line on both sides of it (two
// diagonal neighbours on a wall) have no edge to separate them, but a line
// through the point between their two bodies does: each must lie strictly
// on its side of it, and no pixel centre may lie on the point.
bool separatedAtPoint(const ScreenShapes& set, const ScreenShapes::Shape& a, const ScreenShapes::Shape& b,
                      bool sameTransform) {
    const auto centroid = [&](const ScreenShapes::Shape& shape, double& x, double& y) {
        x = y = 0;
        for (uint32_t k = 0; k < shape.numPoints; ++k) {
            x += set.points[shape.firstPoint + k].x;
            y += set.points[shape.firstPoint + k].y;
        }
        x /= shape.numPoints;
        y /= shape.numPoints;
    };
    double ax, ay, bx, by;
    centroid(a, ax, ay);
    centroid(b, bx, by);
    for (uint32_t k = 0; k < a.numPoints; ++k) {
        const ShapePoint& s = set.points[a.firstPoint + k];
        bool shared = false;
        for (uint32_t m = 0; m < b.numPoints && !shared; ++m) shared = set.points[b.firstPoint + m].world == s.world;
        if (!shared) continue;
        // The normal points from b's body towards a's.
        const double la = std::sqrt((ax - s.x) * (ax - s.x) + (ay - s.y) * (ay - s.y));
        const double lb = std::sqrt((bx - s.x) * (bx - s.x) + (by - s.y) * (by - s.y));
        if (!(la > 0) || !(lb > 0)) continue;
        double nx = (ax - s.x) / la - (bx - s.x) / lb, ny = (ay - s.y) / la - (by - s.y) / lb;
        const double ln = std::sqrt(nx * nx + ny * ny);
        if (!(ln > 1e-9)) continue;
        nx /= ln;
        ny /= ln;
        // The line turns with nothing but s, so every point moves against it
        // by at most two grid steps and the rounding.
        const double clearance = 2 * set.snap * std::sqrt(2.0) + 2 * set.rounding;
        bool apart = true;
        for (uint32_t m = 0; m < a.numPoints && apart; ++m) {
            const ShapePoint& v = set.points[a.firstPoint + m];
            if (m == k) continue;
            apart = nx * (v.x - s.x) + ny * (v.y - s.y) >= clearance;
        }
        for (uint32_t m = 0; m < b.numPoints && apart; ++m) {
            const ShapePoint& v = set.points[b.firstPoint + m];
            if (v.world == s.world) continue;
            apart = -(nx * (v.x - s.x) + ny * (v.y - s.y)) >= clearance;
        }
        if (!apart) continue;
        const double reach = sameTransform ? set.snap + set.rounding : set.snap * std::sqrt(2.0) + 2 * set.rounding;
        if (!pixelCentreNear(s, s, reach)) return true;
    }
    return false;
}

}  // namespace

void ScreenShapes::clear() {
    points.clear();
    hull.clear();
    shapes.clear();
}

int32_t ScreenShapes::add(const Matrix4& clip, const int32_t viewport[4], const std::array<float, 3>* world,
                          size_t count) {
    Shape shape;
    shape.firstPoint = static_cast<uint32_t>(points.size());
    shape.numPoints = 0;
    shape.firstHull = static_cast<uint32_t>(hull.size());
    shape.numHull = 0;
    const auto fail = [&] {
        points.resize(shape.firstPoint);
        hull.resize(shape.firstHull);
        return -1;
    };
    for (size_t i = 0; i < count; ++i) {
        bool seen = false;
        for (uint32_t k = shape.firstPoint; k < points.size() && !seen; ++k) seen = points[k].world == world[i];
        if (seen) continue;
        if (points.size() - shape.firstPoint == kMaxShapePoints) return fail();
        ShapePoint point;
        if (!projectInside(clip, viewport, world[i], point)) return fail();
        points.push_back(point);
    }
    shape.numPoints = static_cast<uint32_t>(points.size()) - shape.firstPoint;
    if (shape.numPoints < 3) return fail();

    // Andrew's monotone chain, counter-clockwise, collinear points left out.
    uint32_t order[kMaxShapePoints];
    for (uint32_t k = 0; k < shape.numPoints; ++k) order[k] = k;
    const ShapePoint* base = points.data() + shape.firstPoint;
    std::sort(order, order + shape.numPoints, [&](uint32_t a, uint32_t b) {
        return base[a].x < base[b].x || (base[a].x == base[b].x && base[a].y < base[b].y);
    });
    uint32_t chain[2 * kMaxShapePoints];
    uint32_t n = 0;
    for (uint32_t k = 0; k < shape.numPoints; ++k) {
        while (n >= 2 && cross(base[chain[n - 2]], base[chain[n - 1]], base[order[k]]) <= 0) --n;
        chain[n++] = order[k];
    }
    for (uint32_t k = shape.numPoints - 1, lower = n + 1; k-- > 0;) {
        while (n >= lower && cross(base[chain[n - 2]], base[chain[n - 1]], base[order[k]]) <= 0) --n;
        chain[n++] = order[k];
    }
    --n;  // the first point closes the chain
    if (n < 3) return fail();
    for (uint32_t k = 0; k < n; ++k) hull.push_back(chain[k]);
    shape.numHull = n;
    shape.lo[0] = shape.hi[0] = base[0].x;
    shape.lo[1] = shape.hi[1] = base[0].y;
    for (uint32_t k = 1; k < shape.numPoints; ++k) {
        shape.lo[0] = minOf(shape.lo[0], base[k].x);
        shape.hi[0] = maxOf(shape.hi[0], base[k].x);
        shape.lo[1] = minOf(shape.lo[1], base[k].y);
        shape.hi[1] = maxOf(shape.hi[1], base[k].y);
    }
    shapes.push_back(shape);
    return static_cast<int32_t>(shapes.size() - 1);
}

bool shapesMayShareAPixel(const ScreenShapes& set, int32_t a, int32_t b, bool sameTransform) {
    if (a < 0 || b < 0 || static_cast<size_t>(a) >= set.shapes.size() || static_cast<size_t>(b) >= set.shapes.size())
        return true;
    const ScreenShapes::Shape& sa = set.shapes[static_cast<size_t>(a)];
    const ScreenShapes::Shape& sb = set.shapes[static_cast<size_t>(b)];
    // Boxes apart by more than two vertices can move towards each other.
    const double gap = 2 * (set.snap + set.rounding);
    for (int axis = 0; axis < 2; ++axis)
        if (sa.hi[axis] + gap < sb.lo[axis] || sb.hi[axis] + gap < sa.lo[axis]) return false;
    return !separatedByEdgeOf(set, sa, sb, sameTransform) && !separatedByEdgeOf(set, sb, sa, sameTransform) &&
           !separatedAtPoint(set, sa, sb, sameTransform);
}

bool trianglesFaceAway(const ScreenShapes& errors, const Matrix4& clip, const int32_t viewport[4],
                       bool counterClockwiseFront, const std::array<float, 3>* corners, size_t count) {
    if (count < 3) return false;
    // Each corner may land this far from where it is computed here, in x
    // and in y; twice the area, e1 x e2, then moves by at most
    // 2 d (|e1| + |e2|, summed over x and y) + 8 d^2.
    const double d = errors.snap + errors.rounding;
    for (size_t t = 0; t + 3 <= count; t += 3) {
        ShapePoint a, b, c;
        if (!projectInside(clip, viewport, corners[t], a) || !projectInside(clip, viewport, corners[t + 1], b) ||
            !projectInside(clip, viewport, corners[t + 2], c))
            return false;
        const double e1x = b.x - a.x, e1y = b.y - a.y, e2x = c.x - a.x, e2y = c.y - a.y;
        const double twiceArea = e1x * e2y - e1y * e2x;
        const double slack = 2 * d * (std::fabs(e1x) + std::fabs(e1y) + std::fabs(e2x) + std::fabs(e2y)) + 8 * d * d;
        // Counter-clockwise (positive) is the front unless glFrontFace says
        // clockwise.
        const double towardsFront = counterClockwiseFront ? twiceArea : -twiceArea;
        if (!(towardsFront < -slack)) return false;
    }
    return true;
}

namespace {

// A step of a depth buffer of `bits` bits: fixed-point steps of [0, 1], or
// floats no coarser below 1. 0 below 16 bits, where nothing is relied on.
double depthStep(int32_t bits) {
    if (bits > 24) bits = 24;
    return bits < 16 ? 0.0 : 1.0 / (std::ldexp(1.0, bits) - 1);
}

// A corner's window position and depth, with how far GL's float transform
// may move its depth.
struct DepthCorner {
    ShapePoint at;
    double z;
    double error;
};

bool projectDepth(const Matrix4& clip, const int32_t viewport[4], const double depthRange[2],
                  const std::array<float, 3>& world, DepthCorner& out) {
    // Float sums of four products, and a matrix that is itself a float
    // product of projection and model-view, whose depth row may have
    // cancelled: the error is bounded by the size of the terms, the w row's
    // included, rather than by the result.
    constexpr double kFloat = 1.0 / 16777216.0;  // 2^-24
    const double p[4] = {world[0], world[1], world[2], 1.0};
    double c[4], size[4];
    for (int r = 0; r < 4; ++r) {
        c[r] = 0;
        size[r] = 0;
        for (int j = 0; j < 4; ++j) {
            c[r] += clip.at(j, r) * p[j];
            size[r] += std::fabs(clip.at(j, r) * p[j]);
        }
    }
    // Between the near and far planes, and within the guard band beside
    // the window, where GL rasterises the triangle as it is rather than
    // clipping it into new ones.
    constexpr double kInside = 1.0 - 1e-5;
    const double limit = c[3] * kInside;
    if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]) || !(c[3] > 0) ||
        !(std::fabs(c[0]) < kDepthGuardBand * limit) || !(std::fabs(c[1]) < kDepthGuardBand * limit) ||
        !(std::fabs(c[2]) < limit))
        return false;
    out.at.x = viewport[0] + (c[0] / c[3] + 1.0) * 0.5 * viewport[2];
    out.at.y = viewport[1] + (c[1] / c[3] + 1.0) * 0.5 * viewport[3];
    const double ez = 64 * kFloat * (size[2] + size[3]);
    const double ew = 64 * kFloat * size[3];
    const double ndc = c[2] / c[3];
    const double ndcError = (ez + std::fabs(ndc) * ew) / c[3] + 4 * kFloat;
    const double half = (depthRange[1] - depthRange[0]) * 0.5;
    out.z = depthRange[0] + (ndc + 1.0) * half;
    out.error = std::fabs(half) * ndcError + 4 * kFloat;
    return std::isfinite(out.z) && std::isfinite(out.error);
}

}  // namespace

bool trianglesDepthSpan(const ScreenShapes& errors, const Matrix4& clip, const int32_t viewport[4],
                        const double depthRange[2], const std::array<float, 3>* corners, size_t count,
                        DepthSpan& out, std::vector<DepthTriangle>* triangles) {
    if (triangles) triangles->clear();
    if (count < 3) return false;
    constexpr double kFloat = 1.0 / 16777216.0;
    const double d = errors.snap + errors.rounding;
    // Interpolation is evaluated from the window's origin or a corner: its
    // terms grow with the slope times how far corners and window reach.
    const double reachX = kDepthGuardBand * (std::fabs(static_cast<double>(viewport[0])) +
                                             std::fabs(static_cast<double>(viewport[2]))) + 1;
    const double reachY = kDepthGuardBand * (std::fabs(static_cast<double>(viewport[1])) +
                                             std::fabs(static_cast<double>(viewport[3]))) + 1;
    bool any = false;
    for (size_t t = 0; t + 3 <= count; t += 3) {
        DepthCorner k[3];
        for (int i = 0; i < 3; ++i)
            if (!projectDepth(clip, viewport, depthRange, corners[t + i], k[i])) return false;
        const double e1x = k[1].at.x - k[0].at.x, e1y = k[1].at.y - k[0].at.y;
        const double e2x = k[2].at.x - k[0].at.x, e2y = k[2].at.y - k[0].at.y;
        const double twiceArea = std::fabs(e1x * e2y - e1y * e2x);
        // The least area snapping can leave (as in trianglesFaceAway).
        const double least =
            twiceArea - (2 * d * (std::fabs(e1x) + std::fabs(e1y) + std::fabs(e2x) + std::fabs(e2y)) + 8 * d * d);
        if (!(least > 0)) return false;
        double lo = k[0].z - k[0].error, hi = k[0].z + k[0].error, error = 0, largest = 0;
        for (int i = 0; i < 3; ++i) {
            lo = minOf(lo, k[i].z - k[i].error);
            hi = maxOf(hi, k[i].z + k[i].error);
            error = maxOf(error, k[i].error);
            largest = maxOf(largest, std::fabs(k[i].z) + k[i].error);
        }
        // The slopes GL derives, at their steepest: depth differences and
        // window differences each moved by their errors, over the least area.
        const double dz1 = std::fabs(k[1].z - k[0].z) + 2 * error, dz2 = std::fabs(k[2].z - k[0].z) + 2 * error;
        const double slopeX = (dz1 * (std::fabs(e2y) + 2 * d) + dz2 * (std::fabs(e1y) + 2 * d)) / least;
        const double slopeY = (dz1 * (std::fabs(e2x) + 2 * d) + dz2 * (std::fabs(e1x) + 2 * d)) / least;
        const double interpolation = 16 * kFloat * (largest + slopeX * reachX + slopeY * reachY);
        if (!std::isfinite(interpolation)) return false;
        if (triangles) {
            // GL's plane passes through its snapped corners, each at most d
            // from ours: at our corners it differs from ours by at most its
            // slope times d, and so, being affine, anywhere inside; a sample
            // up to d outside the triangle (its snapped edges moved out)
            // extrapolates that by at most 2 d over the least height.
            DepthTriangle t;
            double longest = 0;
            for (int i = 0; i < 3; ++i) {
                t.x[i] = k[i].at.x;
                t.y[i] = k[i].at.y;
                const int j = (i + 1) % 3;
                longest = maxOf(longest, std::hypot(k[j].at.x - k[i].at.x, k[j].at.y - k[i].at.y));
            }
            const double signedArea = e1x * e2y - e1y * e2x;
            t.z0 = k[0].z;
            t.gx = ((k[1].z - k[0].z) * e2y - (k[2].z - k[0].z) * e1y) / signedArea;
            t.gy = ((k[2].z - k[0].z) * e1x - (k[1].z - k[0].z) * e2x) / signedArea;
            const double leastHeight = least / maxOf(longest, 1e-300);
            t.reach = 2 * d;
            t.error = (error + (slopeX + slopeY) * d) * (1 + 2 * t.reach / leastHeight) + interpolation;
            if (!std::isfinite(t.error) || !std::isfinite(t.gx) || !std::isfinite(t.gy)) return false;
            triangles->push_back(t);
        }
        lo -= interpolation;
        hi += interpolation;
        out.lo = any ? minOf(out.lo, lo) : lo;
        out.hi = any ? maxOf(out.hi, hi) : hi;
        any = true;
    }
    return any;
}

bool depthSpansApart(const DepthSpan& near, const DepthSpan& far, int32_t depthBits) {
    // Two values further apart than a step cannot round to one.
    const double step = depthStep(depthBits);
    return step > 0 && near.lo <= near.hi && far.lo <= far.hi && near.hi + 2 * step < far.lo;
}

namespace {

// A convex polygon in the window, clipped by half-planes in place.
struct Polygon {
    double x[16], y[16];
    int n = 0;
};

// Keeps the part of p where a x + b y <= c.
void clipBy(Polygon& p, double a, double b, double c) {
    Polygon out;
    for (int i = 0; i < p.n; ++i) {
        const int j = (i + 1) % p.n;
        const double di = a * p.x[i] + b * p.y[i] - c, dj = a * p.x[j] + b * p.y[j] - c;
        if (di <= 0 && out.n < 16) {
            out.x[out.n] = p.x[i];
            out.y[out.n++] = p.y[i];
        }
        if ((di < 0 && dj > 0) || (di > 0 && dj < 0)) {
            const double t = di / (di - dj);
            if (out.n < 16) {
                out.x[out.n] = p.x[i] + t * (p.x[j] - p.x[i]);
                out.y[out.n++] = p.y[i] + t * (p.y[j] - p.y[i]);
            }
        }
    }
    p = out;
}

// Keeps the part of p within `reach` of the triangle.
void clipByTriangle(Polygon& p, const DepthTriangle& t) {
    const double area = (t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.y[1] - t.y[0]) * (t.x[2] - t.x[0]);
    const double side = area > 0 ? 1.0 : -1.0;  // inside is to the left of each edge when counter-clockwise
    for (int i = 0; i < 3 && p.n > 0; ++i) {
        const int j = (i + 1) % 3;
        const double ex = t.x[j] - t.x[i], ey = t.y[j] - t.y[i];
        const double length = std::hypot(ex, ey);
        // Outward normal (ey, -ex) for a counter-clockwise triangle.
        const double a = side * ey, b = -side * ex;
        clipBy(p, a, b, a * t.x[i] + b * t.y[i] + t.reach * length);
    }
}

double planeAt(const DepthTriangle& t, double x, double y) { return t.z0 + t.gx * (x - t.x[0]) + t.gy * (y - t.y[0]); }

}  // namespace

bool trianglesNearerWhereTheyMeet(const DepthTriangle* near, size_t nearCount, const DepthTriangle* far,
                                  size_t farCount, const int32_t viewport[4], int32_t depthBits) {
    const double step = depthStep(depthBits);
    if (!(step > 0)) return false;
    for (size_t i = 0; i < nearCount; ++i) {
        for (size_t j = 0; j < farCount; ++j) {
            const DepthTriangle& a = near[i];
            const DepthTriangle& b = far[j];
            // Samples lie in the viewport: start from it.
            Polygon p;
            p.n = 4;
            const double x0 = viewport[0], y0 = viewport[1];
            const double x1 = x0 + viewport[2], y1 = y0 + viewport[3];
            p.x[0] = x0, p.y[0] = y0, p.x[1] = x1, p.y[1] = y0, p.x[2] = x1, p.y[2] = y1, p.x[3] = x0, p.y[3] = y1;
            clipByTriangle(p, a);
            clipByTriangle(p, b);
            // The depths' difference is affine: it is least at a corner of
            // where the two meet.
            const double needed = a.error + b.error + 2 * step;
            for (int k = 0; k < p.n; ++k) {
                if (!(planeAt(b, p.x[k], p.y[k]) - planeAt(a, p.x[k], p.y[k]) > needed)) return false;
            }
        }
    }
    return nearCount > 0 && farCount > 0;
}
