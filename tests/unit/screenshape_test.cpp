// Window shapes of faces: which pairs of faces are judged unable to reach a
// common pixel, on cases whose window coordinates are known by hand. The
// clip matrix maps world x, y straight onto window pixels (scales and
// offsets are powers of two, so the projection is exact): a point at x.5
// lies on a pixel centre, one at an integer between two.
// Rectangles of boxes: behind the eye they may be anywhere; in front they
// hold every corner. Faces facing away: every triangle wound the back's way.
// Depth spans: every corner's depth inside, and nothing known where GL may
// clip.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "math/math3d.h"
#include "math/screenrect.h"
#include "math/screenshape.h"

namespace {

using Point = std::array<float, 3>;

const int32_t kViewport[4] = {0, 0, 1024, 512};

// World x in [0, 1024] and y in [0, 512] onto the viewport, one unit a pixel.
Matrix4 windowClip() {
    return Matrix4(Vec4(1.0f / 512, 0, 0, 0), Vec4(0, 1.0f / 256, 0, 0), Vec4(0, 0, 1, 0), Vec4(-1, -1, 0, 1));
}

// The rectangle x0..x1, y0..y1 as the fan a level face is drawn with.
std::vector<Point> quad(float x0, float y0, float x1, float y1) {
    return {Point{x0, y0, 0}, Point{x1, y0, 0}, Point{x1, y1, 0}, Point{x0, y0, 0}, Point{x1, y1, 0},
            Point{x0, y1, 0}};
}

TEST(ScreenShapes, VerdictsOnFacesThatTouchOrNearlyTouch) {
    const struct {
        const char* name;
        std::vector<Point> a, b;
        bool sameTransform;
        bool mayShare;
    } cases[] = {
        {"far apart", quad(10, 10, 20, 20), quad(100, 10, 110, 20), true, false},
        {"far apart, two transforms", quad(10, 10, 20, 20), quad(100, 10, 110, 20), false, false},
        {"overlapping", quad(10, 10, 20, 20), quad(15, 10, 25, 20), true, true},
        {"one inside the other", quad(10, 10, 40, 40), quad(20, 20, 25, 25), true, true},
        {"a gap narrower than GL's snapping, on pixel centres", quad(10, 10, 20.5f, 20), quad(20.51f, 10, 30, 20), true,
         true},
        {"a gap narrower than GL's snapping, clear of pixel centres", quad(10, 10, 20, 20), quad(20.01f, 10, 30, 20),
         true, false},
        {"a gap wider than snapping and rounding", quad(10, 10, 20, 20), quad(20.4f, 10, 30, 20), true, false},
        // Two faces sharing the edge x = 20.5, which runs through a column of
        // pixel centres: GL gives each of them to one face alone.
        {"shared edge on pixel centres", quad(10, 10, 20.5f, 20), quad(20.5f, 10, 30, 20), true, false},
        {"shared slanted edge", {{10, 10, 0}, {20.5f, 10, 0}, {25.5f, 30, 0}, {10, 30, 0}},
         {{20.5f, 10, 0}, {40, 10, 0}, {40, 30, 0}, {25.5f, 30, 0}}, true, false},
        // Through two transforms the shared edge may land on two nearby
        // lines, and a centre between them is lit by both.
        {"shared edge on pixel centres, two transforms", quad(10, 10, 20.5f, 20), quad(20.5f, 10, 30, 20), false,
         true},
        {"shared edge clear of pixel centres, two transforms", quad(10, 10, 20, 20), quad(20, 10, 30, 20), false,
         false},
        // Edges in line but only one end shared: no common-edge rule to
        // rely on where they touch.
        {"edges in line, one end shared, on pixel centres", quad(10, 10, 20.5f, 20), quad(20.5f, 10, 30, 20.25f),
         true, true},
        {"edges in line, one end shared, clear of centres", quad(10, 10, 20, 20), quad(20, 10, 30, 20.25f), true,
         false},
        {"an edge a hair across the neighbour's, ends not shared, on pixel centres", quad(20.5f, 10, 30, 20),
         {{10, 10, 0}, {20.505f, 10, 0}, {20.495f, 20, 0}, {10, 20, 0}}, true, true},
        // Diagonal neighbours meet at one corner only.
        {"diagonal corner on a pixel centre", quad(10, 10, 20.5f, 20.5f), quad(20.5f, 20.5f, 30, 30), true, true},
        {"diagonal corner off pixel centres", quad(10, 10, 20, 20), quad(20, 20, 30, 30), true, false},
        {"diagonal corner off pixel centres, two transforms", quad(10, 10, 20, 20), quad(20, 20, 30, 30), false,
         false},
        {"diagonal corner a snap step from a pixel centre", quad(10, 10, 20.5f + 1.0f / 32, 20.5f),
         quad(20.5f + 1.0f / 32, 20.5f, 30, 30), true, true},
        {"opposite corners: a shared corner with the bodies on one side", quad(10, 10, 20, 20),
         {{20, 20, 0}, {30, 25, 0}, {25, 30, 0}}, true, false},
        // T-junction: the upper face's corner lies in the middle of the lower
        // face's top edge, and the faces touch along the row between.
        {"T-junction along a row of pixel centres", quad(10, 10, 30, 20.5f), quad(20, 20.5f, 40, 30), true, true},
        {"T-junction clear of pixel centres", quad(10, 10, 30, 20), quad(20, 20, 40, 30), true, false},
        {"T-junction clear of pixel centres, two transforms", quad(10, 10, 30, 20), quad(20, 20, 40, 30), false,
         false},
        {"a corner touching an edge on a pixel centre", quad(10, 10, 30, 20.5f),
         {{20.5f, 20.5f, 0}, {25, 28, 0}, {16, 28, 0}}, true, true},
        {"a corner touching an edge off pixel centres", quad(10, 10, 30, 20),
         {{20.5f, 20, 0}, {25, 28, 0}, {16, 28, 0}}, true, false},
    };
    for (const auto& c : cases) {
        ScreenShapes shapes;
        const int32_t a = shapes.add(windowClip(), kViewport, c.a.data(), c.a.size());
        const int32_t b = shapes.add(windowClip(), kViewport, c.b.data(), c.b.size());
        ASSERT_GE(a, 0) << c.name;
        ASSERT_GE(b, 0) << c.name;
        EXPECT_EQ(shapesMayShareAPixel(shapes, a, b, c.sameTransform), c.mayShare) << c.name;
        EXPECT_EQ(shapesMayShareAPixel(shapes, b, a, c.sameTransform), c.mayShare) << c.name << " (swapped)";
    }
}

TEST(ScreenShapes, FacesThatCannotBeShapedAreRefused) {
    const Matrix4 perspective = perspectiveMatrix(90, 2, 1, 100);  // eye at the origin, looking down -z
    const float nan = NAN;
    std::vector<Point> circle;
    for (int k = 0; k < 33; ++k)
        circle.push_back(Point{static_cast<float>(200 + 100 * std::cos(k * 2 * M_PI / 33)),
                               static_cast<float>(200 + 100 * std::sin(k * 2 * M_PI / 33)), 0});
    const struct {
        const char* name;
        Matrix4 clip;
        std::vector<Point> points;
    } cases[] = {
        {"a point behind the eye", perspective, {{-1, -1, -5}, {1, -1, -5}, {0, 1, 5}}},
        {"a point between the eye and the near plane", perspective, {{-1, -1, -5}, {1, -1, -5}, {0, 0, -0.5f}}},
        {"a point beyond the far plane", perspective, {{-1, -1, -5}, {1, -1, -5}, {0, 1, -200}}},
        {"a point left of the viewport", windowClip(), {{-1, 10, 0}, {20, 10, 0}, {20, 20, 0}}},
        {"a point above the viewport", windowClip(), {{10, 10, 0}, {20, 10, 0}, {20, 513, 0}}},
        {"a point not finite", windowClip(), {{10, 10, 0}, {20, 10, 0}, {20, nan, 0}}},
        {"collinear points", windowClip(), {{10, 10, 0}, {20, 20, 0}, {30, 30, 0}, {15, 15, 0}}},
        {"two distinct points", windowClip(), {{10, 10, 0}, {20, 20, 0}, {10, 10, 0}, {20, 20, 0}}},
        {"more than the most points a shape keeps", windowClip(), circle},
    };
    for (const auto& c : cases) {
        ScreenShapes shapes;
        const std::vector<Point> good = quad(10, 10, 20, 20);
        ASSERT_EQ(shapes.add(windowClip(), kViewport, good.data(), good.size()), 0);
        EXPECT_EQ(shapes.add(c.clip, kViewport, c.points.data(), c.points.size()), -1) << c.name;
        // A refused face leaves nothing behind.
        EXPECT_EQ(shapes.shapes.size(), 1u) << c.name;
        EXPECT_EQ(shapes.points.size(), 4u) << c.name;
        EXPECT_EQ(shapes.hull.size(), 4u) << c.name;
        // Comparisons with a refused face's -1 always allow sharing.
        EXPECT_TRUE(shapesMayShareAPixel(shapes, 0, -1, true)) << c.name;
    }

    // The fan's six vertices are four points; 32 distinct points are kept.
    ScreenShapes shapes;
    const std::vector<Point> fan = quad(10, 10, 20, 20);
    ASSERT_EQ(shapes.add(windowClip(), kViewport, fan.data(), fan.size()), 0);
    EXPECT_EQ(shapes.shapes[0].numPoints, 4u);
    EXPECT_EQ(shapes.shapes[0].numHull, 4u);
    ASSERT_EQ(shapes.add(windowClip(), kViewport, circle.data(), 32), 1);
    EXPECT_EQ(shapes.shapes[1].numPoints, 32u);
    EXPECT_TRUE(shapesMayShareAPixel(shapes, 0, 2, true)) << "an index past the shapes";
}

// Facing: counter-clockwise in the window is the front unless glFrontFace
// says clockwise; a face counts as facing away only when every triangle
// does, clear of what snapping and rounding can change.
TEST(ScreenShapes, FacesFacingAwayAreThoseWhoseEveryTriangleDoes) {
    ScreenShapes errors;  // a snap of 1/16 pixel and a rounding of 0.02
    const Point a{10, 10, 0}, b{40, 10, 0}, c{40, 30, 0}, d{10, 30, 0};
    // A 30 x 2e-2 pixel sliver: its area is below what moving its corners
    // by the snap and the rounding could change.
    const Point sliverTop{25, 10.02f, 0};
    const float nan = NAN;
    const struct {
        const char* name;
        std::vector<Point> corners;
        bool ccwFront;
        bool away;
    } cases[] = {
        {"clockwise, the front counter-clockwise", {a, c, b}, true, true},
        {"counter-clockwise", {a, b, c}, true, false},
        {"counter-clockwise, the front clockwise", {a, b, c}, false, true},
        {"clockwise, the front clockwise", {a, c, b}, false, false},
        {"two clockwise triangles", {a, c, b, a, d, c}, true, true},
        {"one of two triangles facing the front", {a, c, b, a, c, d}, true, false},
        {"a clockwise sliver thinner than the error", {a, sliverTop, b}, true, false},
        {"a corner outside the viewport", {a, Point{40, 600, 0}, b}, true, false},
        {"a corner not finite", {a, Point{40, nan, 0}, b}, true, false},
        {"no triangle", {}, true, false},
        {"a trailing corner alone is left out", {a, c, b, d}, true, true},
    };
    for (const auto& t : cases)
        EXPECT_EQ(trianglesFaceAway(errors, windowClip(), kViewport, t.ccwFront, t.corners.data(), t.corners.size()),
                  t.away)
            << t.name;
    // Behind the eye, a triangle's window winding says nothing.
    const Matrix4 perspective = perspectiveMatrix(90, 2, 1, 100);
    const Point behind[3] = {{-1, -1, 5}, {0, 1, 5}, {1, -1, 5}};
    EXPECT_FALSE(trianglesFaceAway(errors, perspective, kViewport, true, behind, 3));
    EXPECT_FALSE(trianglesFaceAway(errors, perspective, kViewport, false, behind, 3));
}

// With windowClip, world z is the normalised depth: window depth is
// near + (z + 1) / 2 (far - near).
TEST(ScreenShapes, DepthSpansHoldEveryCornerAndRefuseWhatMayBeClipped) {
    ScreenShapes errors;
    const double range[2] = {0.0, 1.0};
    const Point a{10, 10, -0.5f}, b{400, 10, 0.5f}, c{10, 300, 0};
    const float nan = NAN;
    const struct {
        const char* name;
        std::vector<Point> corners;
        bool known;
        double lo, hi;  // what the span must hold, when known
    } cases[] = {
        {"flat", {Point{10, 10, 0}, Point{400, 10, 0}, Point{10, 300, 0}}, true, 0.5, 0.5},
        {"slanting", {a, b, c}, true, 0.25, 0.75},
        {"two triangles", {a, b, c, Point{400, 10, 0.5f}, Point{400, 300, 0.75f}, Point{10, 300, 0}}, true, 0.25,
         0.875},
        {"a corner beside the window, within the guard band", {a, Point{1500, 10, 0}, c}, true, 0.25, 0.5},
        {"a corner past the guard band", {a, Point{2100, 10, 0}, c}, false, 0, 0},
        {"a corner past the far plane", {a, Point{400, 10, 1.5f}, c}, false, 0, 0},
        {"a corner past the near plane", {a, Point{400, 10, -1.5f}, c}, false, 0, 0},
        {"a corner not finite", {a, Point{400, nan, 0}, c}, false, 0, 0},
        {"a sliver snapping could flatten", {Point{10, 10, 0}, Point{400, 10, 0}, Point{200, 10.02f, 0}}, false, 0, 0},
        {"no triangle", {}, false, 0, 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        DepthSpan span;
        ASSERT_EQ(trianglesDepthSpan(errors, windowClip(), kViewport, range, t.corners.data(), t.corners.size(), span),
                  t.known);
        if (!t.known) continue;
        EXPECT_LE(span.lo, t.lo);
        EXPECT_GE(span.hi, t.hi);
        // Widened by rounding, not by more than a step of a 16-bit buffer.
        EXPECT_GT(span.lo, t.lo - 1.0 / 65536);
        EXPECT_LT(span.hi, t.hi + 1.0 / 65536);
    }

    // glDepthRange maps the span.
    const double narrow[2] = {0.2, 0.6};
    const Point flat[3] = {{10, 10, 0}, {400, 10, 0}, {10, 300, 0}};
    DepthSpan span;
    ASSERT_TRUE(trianglesDepthSpan(errors, windowClip(), kViewport, narrow, flat, 3, span));
    EXPECT_NEAR(span.lo, 0.4, 1e-5);
    EXPECT_NEAR(span.hi, 0.4, 1e-5);

    // The same rise in depth over fewer pixels leaves GL's interpolation
    // more room to round.
    const Point gentle[3] = {{10, 10, -0.5f}, {400, 10, 0.5f}, {10, 300, 0}};
    const Point steep[3] = {{10, 10, -0.5f}, {14, 10, 0.5f}, {10, 14, 0}};
    DepthSpan wide, narrowSpan;
    ASSERT_TRUE(trianglesDepthSpan(errors, windowClip(), kViewport, range, gentle, 3, narrowSpan));
    ASSERT_TRUE(trianglesDepthSpan(errors, windowClip(), kViewport, range, steep, 3, wide));
    EXPECT_GT(wide.hi - wide.lo, narrowSpan.hi - narrowSpan.lo);

    // Behind the eye nothing is known.
    const Matrix4 perspective = perspectiveMatrix(90, 2, 1, 100);
    const Point behind[3] = {{-1, -1, 5}, {0, 1, 5}, {1, -1, 5}};
    EXPECT_FALSE(trianglesDepthSpan(errors, perspective, kViewport, range, behind, 3, span));
}

// A large triangle slanting away in depth (window depth 0.25 at x = 0 to
// 0.75 at x = 400) and small ones before or behind it where they meet.
TEST(ScreenShapes, TrianglesAreNearerWhereTheyMeetByTheirPlanes) {
    ScreenShapes errors;
    const double range[2] = {0.0, 1.0};
    const std::vector<Point> slope = {Point{0, 0, -0.5f}, Point{400, 0, 0.5f}, Point{0, 300, -0.5f}};
    const auto small = [](float x, float z0, float z1) {
        return std::vector<Point>{Point{x, 10, z0}, Point{x + 20, 10, z1}, Point{x, 30, z0}};
    };
    const struct {
        const char* name;
        std::vector<Point> near, far;
        int32_t depthBits;
        bool nearer;
    } cases[] = {
        {"in front where the slope is deep", small(290, 0, 0), slope, 24, true},
        {"behind where the slope is shallow", small(90, 0.4f, 0.4f), slope, 24, false},
        {"the slope in front of one behind it", slope, small(90, 0.4f, 0.4f), 24, true},
        {"crossing it", small(290, 0, 0.5f), slope, 24, false},
        {"apart on screen: nowhere to meet", small(600, 0.9f, 0.9f), slope, 24, true},
        {"a depth buffer too coarse", small(290, 0, 0), slope, 8, false},
        {"no triangle", {}, slope, 24, false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        std::vector<DepthTriangle> near, far;
        DepthSpan span;
        trianglesDepthSpan(errors, windowClip(), kViewport, range, t.near.data(), t.near.size(), span, &near);
        ASSERT_TRUE(trianglesDepthSpan(errors, windowClip(), kViewport, range, t.far.data(), t.far.size(), span, &far));
        EXPECT_EQ(
            trianglesNearerWhereTheyMeet(near.data(), near.size(), far.data(), far.size(), kViewport, t.depthBits),
            t.nearer);
    }
}

TEST(ScreenRects, BoxesProjectOntoRectanglesHoldingTheirCorners) {
    const int32_t viewport[4] = {10, 20, 160, 120};
    // Eye at the origin looking down -z.
    const Matrix4 clip = perspectiveMatrix(60, 160.0 / 120.0, 1, 100);
    const auto box = [](float x0, float y0, float z0, float x1, float y1, float z1) {
        Box3 b;
        const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
        b.add(lo);
        b.add(hi);
        return b;
    };
    EXPECT_TRUE(boxScreenRect(clip, box(-1, -1, 1, 1, 1, 3), viewport, 1).anywhere) << "behind the eye";
    EXPECT_TRUE(boxScreenRect(clip, box(-1, -1, -3, 1, 1, 3), viewport, 1).anywhere) << "around the eye";
    EXPECT_TRUE(boxScreenRect(clip, box(-1, -1, -3, 1, 1, 0), viewport, 1).anywhere) << "a corner on the eye plane";
    const ScreenRect none = boxScreenRect(clip, Box3(), viewport, 1);
    EXPECT_FALSE(none.anywhere);
    EXPECT_TRUE(none.empty());

    const Box3 ahead[] = {box(-1, -1, -8, 1, 1, -5), box(2, -3, -20, 4, -1, -10), box(-30, -30, -40, 30, 30, -20),
                          box(0.3f, 0.3f, -4, 0.3f, 0.3f, -4)};
    for (const Box3& b : ahead) {
        const ScreenRect rect = boxScreenRect(clip, b, viewport, 0);
        ASSERT_FALSE(rect.anywhere);
        for (int corner = 0; corner < 8; ++corner) {
            const double p[3] = {(corner & 1) ? b.hi[0] : b.lo[0], (corner & 2) ? b.hi[1] : b.lo[1],
                                 (corner & 4) ? b.hi[2] : b.lo[2]};
            double c[4];
            for (int r = 0; r < 4; ++r)
                c[r] = clip.at(0, r) * p[0] + clip.at(1, r) * p[1] + clip.at(2, r) * p[2] + clip.at(3, r);
            const int32_t px = static_cast<int32_t>(std::floor(viewport[0] + (c[0] / c[3] + 1) * 0.5 * viewport[2]));
            const int32_t py = static_cast<int32_t>(std::floor(viewport[1] + (c[1] / c[3] + 1) * 0.5 * viewport[3]));
            EXPECT_TRUE(rect.x0 <= px && px < rect.x1 && rect.y0 <= py && py < rect.y1)
                << "corner " << corner << " at " << px << ", " << py << " outside " << rect.x0 << ".." << rect.x1
                << ", " << rect.y0 << ".." << rect.y1;
        }
    }
    const ScreenRect wide = boxScreenRect(clip, ahead[0], viewport, 3);
    const ScreenRect tight = boxScreenRect(clip, ahead[0], viewport, 0);
    EXPECT_EQ(wide.x0, tight.x0 - 3);
    EXPECT_EQ(wide.y1, tight.y1 + 3);

    const auto rect = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        ScreenRect r;
        r.x0 = x0, r.y0 = y0, r.x1 = x1, r.y1 = y1, r.anywhere = false;
        return r;
    };
    const struct {
        const char* name;
        ScreenRect a, b;
        bool overlap;
    } pairs[] = {
        {"apart", rect(0, 0, 10, 10), rect(20, 0, 30, 10), false},
        {"side by side (x1 is past the last pixel)", rect(0, 0, 10, 10), rect(10, 0, 20, 10), false},
        {"one above the other", rect(0, 0, 10, 10), rect(0, 10, 10, 20), false},
        {"one column in common", rect(0, 0, 10, 10), rect(9, 0, 20, 10), true},
        {"one inside the other", rect(0, 0, 10, 10), rect(3, 3, 4, 4), true},
        {"apart in y only", rect(0, 0, 10, 10), rect(5, 30, 8, 40), false},
        {"anywhere and a far one", ScreenRect(), rect(500, 500, 501, 501), true},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(rectsMayOverlap(p.a, p.b), p.overlap) << p.name;
        EXPECT_EQ(rectsMayOverlap(p.b, p.a), p.overlap) << p.name << " (swapped)";
    }
}

}  // namespace
