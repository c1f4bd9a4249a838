// Where a face's triangles land in the window, precisely enough to show that
// two faces drawn one after the other cannot reach the same pixel even where
// they touch: the walls of a room are rows of faces sharing edges, so their
// rectangles always overlap.
//
// A shape is the face's vertices projected into the window, with their
// convex hull; every triangle of the face lies inside that hull. Two shapes
// share no pixel when a line along an edge of one hull has the one face's
// vertices strictly inside and the other's strictly outside, except
// vertices the two have in common (the same position, drawn with the same
// transform, so GL places them on the same window point):
//  - nothing in common: the faces are apart;
//  - one edge in common (a wall's neighbouring faces): GL gives a pixel
//    whose centre lies on an edge shared by two polygons (identical
//    endpoints) on either side of it to exactly one of them;
//  - a vertex alone in common (a diagonal neighbour, the second triangle of
//    a neighbour): the faces could meet only at a pixel centre lying on that
//    vertex, so the vertex must lie clear of every pixel centre.
// With two different transforms (two programs), a shared point may land
// on two nearby window points, so no pixel centre may lie near where the
// faces touch.
// "Strictly" leaves room for GL rounding window coordinates to its subpixel
// grid and for the difference between its float arithmetic and this double
// arithmetic: a vertex must lie further from the line than the line and the
// vertex can move.
//
// Shapes are made only for faces GL draws unclipped (every vertex inside
// the clip volume), since clipping makes new vertices that two faces need
// not share, and the test holds only for filled polygons sampled at pixel
// centres (no wireframe, no multisampling).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/math3d.h"

// The most vertices a shape may have; a face with more is compared by its
// rectangle alone.
constexpr size_t kMaxShapePoints = 32;

struct ShapePoint {
    double x;
    double y;
    std::array<float, 3> world;  // compared exactly: the same point when equal
};

// The shapes of one frame, kept so that their storage is reused.
struct ScreenShapes {
    struct Shape {
        uint32_t firstPoint;
        uint32_t numPoints;
        uint32_t firstHull;  // into hull: indices into points, counter-clockwise
        uint32_t numHull;
        double lo[2];  // the points' bounding box
        double hi[2];
    };
    std::vector<ShapePoint> points;
    std::vector<uint32_t> hull;
    std::vector<Shape> shapes;
    // How far GL may place a vertex from the point computed here, in
    // pixels: a step of its subpixel grid (GL_SUBPIXEL_BITS, at least 4),
    // and the rounding of its float arithmetic (GL promises about 1 part in
    // 10^5 of the window's size).
    double snap = 1.0 / 16.0;
    double rounding = 0.02;

    void clear();
    // Projects the points (duplicates allowed) through the clip matrix into
    // the viewport (x, y, width, height) and returns the new shape's index,
    // or -1: a point not finite or outside the clip volume, more than
    // kMaxShapePoints distinct points, or a hull without area.
    int32_t add(const Matrix4& clip, const int32_t viewport[4], const std::array<float, 3>* world, size_t count);
};

// False only when no pixel can be reached by both shapes' faces drawn
// filled and sampled at pixel centres. sameTransform: both are drawn with
// the same vertex transform (the same program, or both without one), so a
// point they share lands on the same window point.
bool shapesMayShareAPixel(const ScreenShapes& shapes, int32_t a, int32_t b, bool sameTransform);

// True only when GL, culling back faces, discards every one of the
// triangles (corners three by three): each has every corner inside the
// clip volume and a window area whose sign shows its back, further from
// zero than moving each corner by the shapes' snap and rounding could take
// it. counterClockwiseFront: glFrontFace is GL_CCW. False for no triangle.
// A triangle GL discards draws nothing, filled, as lines or as points.
bool trianglesFaceAway(const ScreenShapes& errors, const Matrix4& clip, const int32_t viewport[4],
                       bool counterClockwiseFront, const std::array<float, 3>* corners, size_t count);

// Window depths a face's fragments can have, widened by every error GL's
// float arithmetic and its subpixel grid can add.
struct DepthSpan {
    double lo = 0;
    double hi = 0;
};

// How far beside the window, in window sizes from its centre, a corner may
// lie for trianglesDepthSpan. GL implementations rasterise a triangle whole
// within a guard band around the window, far wider than this, instead of
// clipping it at the window's sides.
constexpr double kDepthGuardBand = 2.0;

// The span of window depth (glDepthRange near .. far) that GL can give any
// fragment of the triangles (corners three by three) drawn filled. A
// fragment's depth is interpolated across its triangle, so in exact
// arithmetic it lies between the corners' depths; GL computes the corners
// in float, and interpolates with slopes from its snapped window
// positions, whose rounding grows as a triangle thins. False (nothing
// known) when a corner lies beyond the near or far plane or the guard band,
// since clipping makes new corners, or when a triangle is so thin that
// snapping could leave it no area, and so no bound on its slopes. For no
// triangle, false.
// One triangle of a depth span, in the window: its corners, the plane of
// its depth, z = z0 + gx (x - x[0]) + gy (y - y[0]), and how far GL's depth
// may stray from that plane at any sample within `reach` pixels of it (its
// corners' float errors, its snapped corners tilting the plane, and the
// rounding of interpolation).
struct DepthTriangle {
    double x[3], y[3];
    double z0, gx, gy;
    double error;
    double reach;
};

// triangles (may be null): where given, filled with each triangle's plane.
bool trianglesDepthSpan(const ScreenShapes& errors, const Matrix4& clip, const int32_t viewport[4],
                        const double depthRange[2], const std::array<float, 3>* corners, size_t count,
                        DepthSpan& out, std::vector<DepthTriangle>* triangles = nullptr);

// Whether at every sample of the viewport that a triangle of `near` and a
// triangle of `far` can both cover (each widened by its reach, for GL's
// snapping), near's depth lies below far's by more than both planes' errors
// and two steps of a depthBits-bit buffer. Faces whose depth spans overlap
// may still be so: a floor seen behind a pillar. False below 16 bits.
bool trianglesNearerWhereTheyMeet(const DepthTriangle* near, size_t nearCount, const DepthTriangle* far,
                                  size_t farCount, const int32_t viewport[4], int32_t depthBits);

// Whether every fragment within `near` lies nearer than any within `far`
// once both are stored in a depth buffer of depthBits bits (fixed-point
// steps of [0, 1], or floats no coarser below 1): apart by more than a step
// plus GL's rounding. False below 16 bits, where nothing is relied on.
bool depthSpansApart(const DepthSpan& near, const DepthSpan& far, int32_t depthBits);
