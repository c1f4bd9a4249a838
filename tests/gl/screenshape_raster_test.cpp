// Whether two faces judged unable to share a pixel really share none, asked
// of the real rasterizer: many pairs of faces that touch or nearly touch
// (neighbours on a wall sharing an edge, rows shifted by half a face,
// diagonal neighbours, edges with an end nudged, random convex quads laid
// against each other's edges) are drawn one after the other through several
// cameras, and every pair judged apart must leave no pixel lit by both.
// Orthographic views put vertices exactly on, and a snap step or two from,
// pixel centres, where GL's rules for shared edges and points decide. And
// triangles judged to face away, most of them nearly edge-on, must draw
// nothing with back faces culled. And a triangle judged nearer than another
// at every pixel must hide it: drawn in either order, the two leave the
// same pixels.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "gltestcontext.h"
#include "math/math3d.h"
#include "math/screenshape.h"

namespace {

using Point = std::array<float, 3>;
using Face = std::vector<Point>;  // a convex polygon, drawn as the fan (0, k, k + 1)

struct Pair {
    Face a, b;
    const char* kind;
};

struct Camera {
    std::string name;
    Matrix4 projection;
    Matrix4 modelview;
    int32_t viewport[4];
};

Point operator+(const Point& a, const Point& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Point operator-(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point operator*(const Point& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }

// As gluLookAt builds it.
Matrix4 lookAt(Point eye, Point centre, Point up) {
    const auto normalized = [](Point v) {
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return v * (1 / l);
    };
    const auto cross = [](Point a, Point b) {
        return Point{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const auto dot = [](Point a, Point b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const Point f = normalized(centre - eye);
    const Point s = normalized(cross(f, up));
    const Point u = cross(s, f);
    return Matrix4(Vec4(s[0], u[0], -f[0], 0), Vec4(s[1], u[1], -f[1], 0), Vec4(s[2], u[2], -f[2], 0),
                   Vec4(-dot(s, eye), -dot(u, eye), dot(f, eye), 1));
}

// As glOrtho builds it.
Matrix4 ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    return Matrix4(Vec4(2 / (right - left), 0, 0, 0), Vec4(0, 2 / (top - bottom), 0, 0),
                   Vec4(0, 0, -2 / (zFar - zNear), 0),
                   Vec4(-(right + left) / (right - left), -(top + bottom) / (top - bottom),
                        -(zFar + zNear) / (zFar - zNear), 1));
}

Face quad(Point p0, Point p1, Point p2, Point p3) { return {p0, p1, p2, p3}; }

// Pairs from a wall of nx x ny faces in the plane z = 0, corners at
// corner(i, j): neighbours sharing an edge, diagonal neighbours, faces of a
// row shifted by half a face (T-junctions), neighbours with one shared
// corner nudged, and each neighbour moved, or its edge next to this face
// turned, by every one of `hairs` (world units) away from or into it.
template <typename Corner>
void addWallPairs(std::vector<Pair>& pairs, int nx, int ny, Corner corner, const std::vector<float>& hairs) {
    const auto cell = [&](int i, int j) {
        return quad(corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1));
    };
    // The row above shifted by half a face: its corners lie in the middle
    // of the top edges of the row below.
    const auto halfCell = [&](int k, int j) {
        const auto mid = [&](int i, int row) { return (corner(i, row) + corner(i + 1, row)) * 0.5f; };
        return quad(mid(k, j), mid(k + 1, j), mid(k + 1, j + 1), mid(k, j + 1));
    };
    const auto moved = [](Face face, float dx, float dy) {
        for (Point& p : face) p[0] += dx, p[1] += dy;
        return face;
    };
    // The edge from corner 0 to corner `k` turned about its middle: its
    // ends moved by h, one each way along `axis`.
    const auto turned = [](Face face, int k, int axis, float h) {
        face[0][axis] += h;
        face[k][axis] -= h;
        return face;
    };
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const Face a = cell(i, j);
            if (i + 1 < nx) {
                pairs.push_back({a, cell(i + 1, j), "shared edge"});
                Face nudged = cell(i + 1, j);
                nudged[0][0] += 1e-4f;
                pairs.push_back({a, nudged, "shared edge with one end nudged"});
                for (float h : hairs) {
                    pairs.push_back({a, moved(cell(i + 1, j), h, 0), "neighbour moved a hair"});
                    pairs.push_back({a, turned(cell(i + 1, j), 3, 0, h), "neighbour's edge turned a hair"});
                }
            }
            if (j + 1 < ny) {
                pairs.push_back({a, cell(i, j + 1), "shared edge"});
                for (float h : hairs) {
                    pairs.push_back({a, moved(cell(i, j + 1), 0, h), "neighbour moved a hair"});
                    pairs.push_back({a, turned(cell(i, j + 1), 1, 1, h), "neighbour's edge turned a hair"});
                }
            }
            if (i + 1 < nx && j + 1 < ny) {
                pairs.push_back({a, cell(i + 1, j + 1), "diagonal neighbour"});
                for (float h : hairs)
                    pairs.push_back({a, moved(cell(i + 1, j + 1), h, h), "diagonal neighbour moved a hair"});
            }
            if (i > 0 && j + 1 < ny) pairs.push_back({a, cell(i - 1, j + 1), "diagonal neighbour"});
            if (j + 1 < ny) {
                for (int k = i - 1; k <= i; ++k) {
                    if (k < 0 || k + 1 >= nx) continue;
                    pairs.push_back({a, halfCell(k, j + 1), "T-junction"});
                    for (float h : hairs)
                        pairs.push_back({a, moved(halfCell(k, j + 1), 0, h), "T-junction moved a hair"});
                }
            }
        }
    }
}

// Random convex quads in the plane z = 0 with a second face laid against
// one of their edges: sharing it exactly, along part of its line (a
// T-junction or an overlap along the line), a tiny gap away, or meeting at
// one corner.
void addRandomPairs(std::vector<Pair>& pairs, int count, float extent, std::mt19937& random) {
    std::uniform_real_distribution<float> unit(0, 1);
    for (int n = 0; n < count; ++n) {
        const Point centre = {(unit(random) - 0.5f) * extent, (unit(random) - 0.5f) * extent, 0};
        float angles[4];
        for (float& angle : angles) angle = unit(random) * 6.2831853f;
        std::sort(angles, angles + 4);
        Face a;
        for (float angle : angles) {
            const float r = 0.4f + unit(random) * 0.8f;
            a.push_back(centre + Point{r * std::cos(angle), r * std::sin(angle), 0});
        }
        const int e = static_cast<int>(random() % 4);
        const Point p = a[e], q = a[(e + 1) % 4];
        const Point along = q - p;
        // Outward: to the right of p -> q, since a runs counter-clockwise.
        const Point out = Point{along[1], -along[0], 0};
        const float depth = 0.3f + unit(random);
        const int style = static_cast<int>(random() % 5);
        if (style == 0) {
            const float far = depth * unit(random) + 0.2f;
            pairs.push_back({a, quad(q, p, p + out * depth, q + out * far), "random shared edge"});
        } else if (style == 1 || style == 2) {
            const float t0 = unit(random) * 1.4f - 0.4f, t1 = t0 + 0.1f + unit(random);
            // A hair away from a or into it.
            const float gap = style == 1 ? 0.0f : (unit(random) - 0.5f) * 0.02f;
            const Point b0 = p + along * t0 + out * gap, b1 = p + along * t1 + out * gap;
            pairs.push_back({a, quad(b1, b0, b0 + out * depth, b1 + out * depth),
                             style == 1 ? "random edge along a line" : "random edge a hair away"});
        } else if (style == 3) {
            // A corner of b on p, b's body in the angle outside a there,
            // often turned about p by a hair, into a's side or away.
            const Point prev = a[(e + 3) % 4];
            const Point back = p - prev;  // a's edge into p, continued beyond it
            const float s = 0.2f + unit(random), u = 0.2f + unit(random);
            const float turn = random() % 2 ? 0.0f : (unit(random) - 0.5f) * 0.01f;
            const float c = std::cos(turn), sn = std::sin(turn);
            const auto turned = [&](Point v) { return Point{v[0] * c - v[1] * sn, v[0] * sn + v[1] * c, 0}; };
            const Point side = turned(back * s), up = turned(out * u);
            pairs.push_back({a, quad(p, p + side, p + side + up, p + up), "random shared corner"});
        } else {
            const Point shift = {(unit(random) - 0.5f) * 2.5f, (unit(random) - 0.5f) * 2.5f, 0};
            Face b;
            for (const Point& v : a) b.push_back(v + shift);
            pairs.push_back({a, b, "random shifted copy"});
        }
    }
}

struct Tally {
    int judgedApart = 0;
    int apartWithSharedEdge = 0;
    int apartWithSharedPoint = 0;
    int apartInLine = 0;  // touching along a line with no point shared (T-junctions)
    int unsound = 0;
    int tested = 0;
    int eachLit = 0;  // pairs judged apart whose faces both lit pixels
};

int sharedWorldPoints(const Face& a, const Face& b) {
    int n = 0;
    for (const Point& p : a)
        for (const Point& q : b) n += p == q;
    return n;
}

void drawFace(const Face& face) {
    glBegin(GL_TRIANGLES);
    for (size_t k = 1; k + 1 < face.size(); ++k) {
        glVertex3fv(face[0].data());
        glVertex3fv(face[k].data());
        glVertex3fv(face[k + 1].data());
    }
    glEnd();
}

// Draws a in red and b in green, added, and returns how many pixels of the
// viewport both lit (and the first of them); `eachLit`: each lit a pixel.
int pixelsLitByBoth(const Camera& camera, const Face& a, const Face& b, int& firstX, int& firstY, bool& eachLit) {
    const int32_t* v = camera.viewport;
    glViewport(v[0], v[1], v[2], v[3]);
    glScissor(v[0], v[1], v[2], v[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 0, 0);
    drawFace(a);
    glColor3f(0, 1, 0);
    drawFace(b);
    static std::vector<uint8_t> pixels;
    pixels.resize(static_cast<size_t>(v[2]) * v[3] * 4);
    glReadPixels(v[0], v[1], v[2], v[3], GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int both = 0;
    bool red = false, green = false;
    for (int y = 0; y < v[3]; ++y)
        for (int x = 0; x < v[2]; ++x) {
            const uint8_t* px = &pixels[(static_cast<size_t>(y) * v[2] + x) * 4];
            red = red || px[0] > 127;
            green = green || px[1] > 127;
            if (px[0] > 127 && px[1] > 127 && both++ == 0) firstX = v[0] + x, firstY = v[1] + y;
        }
    eachLit = red && green;
    return both;
}

std::string describe(const ScreenShapes& shapes, int32_t index, const Face& face) {
    std::string text;
    char line[160];
    for (const Point& p : face) {
        std::snprintf(line, sizeof line, " (%.9g, %.9g, %.9g)", p[0], p[1], p[2]);
        text += line;
    }
    text += "\n   window:";
    const ScreenShapes::Shape& s = shapes.shapes[static_cast<size_t>(index)];
    for (uint32_t k = 0; k < s.numPoints; ++k) {
        std::snprintf(line, sizeof line, " (%.6f, %.6f)", shapes.points[s.firstPoint + k].x,
                      shapes.points[s.firstPoint + k].y);
        text += line;
    }
    return text;
}

void checkPairs(const Camera& camera, const std::vector<Pair>& pairs, Tally& tally) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(camera.projection.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(camera.modelview.data());
    // The product GL applies, read back as the renderer reads it.
    Matrix4 projection, modelview;
    glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());
    const Matrix4 clip = projection * modelview;
    GLint viewport[4];
    glViewport(camera.viewport[0], camera.viewport[1], camera.viewport[2], camera.viewport[3]);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int32_t view[4] = {viewport[0], viewport[1], viewport[2], viewport[3]};
    GLint bits = 4;
    glGetIntegerv(GL_SUBPIXEL_BITS, &bits);

    ScreenShapes shapes;
    shapes.snap = std::ldexp(1.0, -(bits < 4 ? 4 : (bits > 16 ? 16 : bits)));
    shapes.rounding = 2e-5 * (view[2] > view[3] ? view[2] : view[3]) + 1e-3;
    for (const Pair& pair : pairs) {
        shapes.clear();
        const int32_t a = shapes.add(clip, view, pair.a.data(), pair.a.size());
        const int32_t b = shapes.add(clip, view, pair.b.data(), pair.b.size());
        if (a < 0 || b < 0) continue;
        ++tally.tested;
        const bool same = shapesMayShareAPixel(shapes, a, b, true);
        // A verdict for two transforms must hold for one as well.
        const bool two = shapesMayShareAPixel(shapes, a, b, false);
        if (same && two) continue;
        ++tally.judgedApart;
        const int shared = sharedWorldPoints(pair.a, pair.b);
        if (shared >= 2) ++tally.apartWithSharedEdge;
        if (shared == 1) ++tally.apartWithSharedPoint;
        if (shared == 0 && std::string(pair.kind) == "T-junction") ++tally.apartInLine;
        int x = -1, y = -1;
        bool eachLit = false;
        const int both = pixelsLitByBoth(camera, pair.a, pair.b, x, y, eachLit);
        tally.eachLit += eachLit;
        if (both == 0) continue;
        if (++tally.unsound <= 5)
            ADD_FAILURE() << pair.kind << " judged apart (" << (same ? "two transforms" : "one transform")
                          << ") through " << camera.name << ", yet " << both << " pixel(s) lit by both, first at "
                          << x << ", " << y << "\n a:" << describe(shapes, a, pair.a)
                          << "\n b:" << describe(shapes, b, pair.b);
    }
}

TEST(ScreenShapesOnGL, FacesJudgedApartShareNoPixel) {
    REQUIRE_GL();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glDisable(GL_POLYGON_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_FLAT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_SCISSOR_TEST);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glClearColor(0, 0, 0, 0);
    GLint sampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    ASSERT_EQ(sampleBuffers, 0) << "shapes hold for single-sampled drawing only";

    std::mt19937 random(20240517);
    Tally tally;

    // Walls seen in perspective: a regular grid and one with its corners
    // jittered (slanted shared edges), a face about 15 pixels across.
    std::vector<Pair> wall;
    // A hair: a few hundredths of a pixel and a few snap steps.
    const std::vector<float> worldHairs = {0.004f, -0.004f, 0.0003f, -0.0003f};
    addWallPairs(wall, 8, 6, [](int i, int j) { return Point{i - 4.0f, j - 3.0f, 0}; }, worldHairs);
    std::vector<float> jitter(2 * 10 * 10);
    std::uniform_real_distribution<float> spread(-0.3f, 0.3f);
    for (float& j : jitter) j = spread(random);
    addWallPairs(wall, 8, 6, [&](int i, int j) {
        return Point{i - 4.0f + jitter[2 * (10 * j + i)], j - 3.0f + jitter[2 * (10 * j + i) + 1], 0};
    }, worldHairs);
    addRandomPairs(wall, 1000, 7.0f, random);

    std::vector<Camera> cameras;
    const Point eyes[] = {{0, 0, 9}, {0.37f, -0.21f, 8.3f}, {3.1f, 1.7f, 7.6f}, {-5.3f, 2.2f, 6.1f},
                          {1.3f, -6.6f, 4.2f}, {-2.9f, -3.3f, 10.7f}};
    const Point ups[] = {{0, 1, 0}, {0, 1, 0}, {0.3f, 1, 0}, {0, 1, 0.2f}, {-1, 0.4f, 0}, {0.7f, 0.7f, 0}};
    for (int k = 0; k < 6; ++k) {
        Camera c;
        c.name = "perspective camera " + std::to_string(k);
        c.projection = perspectiveMatrix(60 + 7 * k, 160.0 / 120.0, 0.5, 100);
        c.modelview = lookAt(eyes[k], Point{0.13f * k, -0.07f * k, 0}, ups[k]);
        c.viewport[0] = k % 2 ? 3 : 0, c.viewport[1] = k % 3 ? 5 : 0, c.viewport[2] = 160, c.viewport[3] = 120;
        cameras.push_back(c);
    }
    for (const Camera& camera : cameras) checkPairs(camera, wall, tally);

    // A window-aligned view, one world unit a pixel: faces with corners on
    // pixel centres, between them, and a fraction of a snap step or a few
    // steps off them.
    std::vector<Pair> aligned;
    const std::vector<float> pixelHairs = {1.0f / 1024, -1.0f / 1024, 1.0f / 256, -1.0f / 256, 0.02f, -0.02f};
    const float offsets[] = {0, 1.0f / 512, -1.0f / 512, 1.0f / 256, -1.0f / 256, 3.0f / 512, 1.0f / 64, 0.1f};
    for (float offset : offsets) {
        for (float base : {0.0f, 0.5f}) {
            const float o = base + offset;
            addWallPairs(aligned, 4, 3, [o](int i, int j) { return Point{10 + 5.0f * i + o, 10 + 4.0f * j + o, 0}; },
                         pixelHairs);
            // Thin faces one or two pixels across, slanted.
            addWallPairs(aligned, 5, 3, [o](int i, int j) {
                return Point{40 + 1.5f * i + 0.5f * j + o, 40 + 2.0f * j + 0.5f * i + o, 0};
            }, pixelHairs);
        }
    }
    std::vector<Pair> alignedRandom;
    addRandomPairs(alignedRandom, 400, 1.0f, random);
    for (Pair& pair : alignedRandom) {
        // Scaled up to a few pixels and rounded onto half pixels, so that
        // corners and shared edges fall on pixel centres.
        for (Face* face : {&pair.a, &pair.b})
            for (Point& p : *face) p = {std::round(p[0] * 12) / 2 + 64, std::round(p[1] * 12) / 2 + 64, 0};
        aligned.push_back(pair);
    }
    Camera flat;
    flat.name = "window-aligned orthographic view";
    flat.projection = ortho(0, 128, 0, 128, -1, 1);
    flat.viewport[0] = 0, flat.viewport[1] = 0, flat.viewport[2] = 128, flat.viewport[3] = 128;
    checkPairs(flat, aligned, tally);
    // The same turned by a small angle, so that edges pass near centres.
    Camera turned = flat;
    turned.name = "turned orthographic view";
    turned.modelview = lookAt(Point{64, 64, 1}, Point{64, 64, 0}, Point{0.013f, 1, 0});
    turned.projection = ortho(-64, 64, -64, 64, 0, 2);
    checkPairs(turned, aligned, tally);

    std::printf("%d pairs drawn unclipped, %d judged apart (%d sharing an edge, %d a corner, %d T-junctions; %d "
                "with both faces lit), %d sharing a pixel\n",
                tally.tested, tally.judgedApart, tally.apartWithSharedEdge, tally.apartWithSharedPoint,
                tally.apartInLine, tally.eachLit, tally.unsound);
    EXPECT_EQ(tally.unsound, 0);
    EXPECT_GT(tally.judgedApart, 10000);
    EXPECT_GT(tally.eachLit, tally.judgedApart * 9 / 10) << "the faces must be drawn where they are read back";
    EXPECT_GT(tally.apartWithSharedEdge, 1500);
    EXPECT_GT(tally.apartWithSharedPoint, 1500);
    EXPECT_GT(tally.apartInLine, 500);
}

// The samples GL draws of one triangle, through the query object.
GLuint samplesOf(GLuint query, const Point (&triangle)[3]) {
    GLuint samples = 0;
    glBeginQuery(GL_SAMPLES_PASSED, query);
    glBegin(GL_TRIANGLES);
    for (const Point& p : triangle) glVertex3fv(p.data());
    glEnd();
    glEndQuery(GL_SAMPLES_PASSED);
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
    return samples;
}

// Loads the camera's matrices and viewport; returns the product GL applies,
// read back as the renderer reads it, and the shapes' errors for its window.
Matrix4 useCamera(const Camera& camera, ScreenShapes& errors) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(camera.projection.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(camera.modelview.data());
    const int32_t* v = camera.viewport;
    glViewport(v[0], v[1], v[2], v[3]);
    Matrix4 projection, modelview;
    glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());
    GLint bits = 4;
    glGetIntegerv(GL_SUBPIXEL_BITS, &bits);
    errors.snap = std::ldexp(1.0, -(bits < 4 ? 4 : (bits > 16 ? 16 : bits)));
    errors.rounding = 2e-5 * (v[2] > v[3] ? v[2] : v[3]) + 1e-3;
    return projection * modelview;
}

// Triangles judged to face away must draw nothing with back faces culled.
// Most are nearly edge-on: their plane passes within a hair of the eye, so
// that their window area is a fraction of a pixel to a few pixels, where
// snapping corners to the subpixel grid can turn a triangle round.
TEST(ScreenShapesOnGL, TrianglesJudgedFacingAwayDrawNothing) {
    REQUIRE_GL();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    GLuint query = 0;
    glGenQueries(1, &query);
    ASSERT_NE(query, 0u);

    int judged = 0, nearlyEdgeOn = 0, drawn = 0, unsound = 0;
    // Judges the triangle both ways round (glFrontFace), and draws it
    // wherever it is judged to face away.
    const auto judge = [&](const Matrix4& clip, const Camera& camera, const ScreenShapes& errors,
                           const Point (&triangle)[3], bool edgeOn, const std::string& what) {
        for (const bool ccw : {true, false}) {
            glFrontFace(ccw ? GL_CCW : GL_CW);
            if (!trianglesFaceAway(errors, clip, camera.viewport, ccw, triangle, 3)) continue;
            ++judged;
            nearlyEdgeOn += edgeOn;
            const GLuint samples = samplesOf(query, triangle);
            if (samples > 0 && ++unsound <= 5)
                ADD_FAILURE() << what << " judged facing away (" << (ccw ? "GL_CCW" : "GL_CW") << ", "
                              << camera.name << "), yet " << samples << " sample(s) drawn";
        }
        glFrontFace(GL_CCW);
    };

    std::mt19937 random(20261217);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> exponent(-7.0f, 0.0f);
    const Point eyes[] = {{0, 0, 9}, {0.37f, -0.21f, 8.3f}, {3.1f, 1.7f, 7.6f}, {-5.3f, 2.2f, 6.1f}};
    for (int k = 0; k < 4; ++k) {
        Camera camera;
        camera.name = "perspective camera " + std::to_string(k);
        camera.projection = perspectiveMatrix(60 + 7 * k, 160.0 / 120.0, 0.5, 100);
        camera.modelview = lookAt(eyes[k], Point{0.13f * k, -0.07f * k, 0}, Point{0, 1, 0});
        camera.viewport[0] = k % 2 ? 3 : 0, camera.viewport[1] = k % 3 ? 5 : 0;
        camera.viewport[2] = 160, camera.viewport[3] = 120;
        ScreenShapes errors;
        const Matrix4 clip = useCamera(camera, errors);
        for (int i = 0; i < 3000; ++i) {
            // Two corners anywhere in sight, the third towards the eye from
            // the first, pushed off the plane through the eye by a hair
            // (or, one time in five, by a lot) either way.
            const Point a{4 * unit(random), 3 * unit(random), 2 * unit(random)};
            const Point b = a + Point{3 * unit(random), 3 * unit(random), unit(random)};
            const Point toEye = eyes[k] - a;
            const Point ab = b - a;
            Point normal{ab[1] * toEye[2] - ab[2] * toEye[1], ab[2] * toEye[0] - ab[0] * toEye[2],
                         ab[0] * toEye[1] - ab[1] * toEye[0]};
            const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
            if (!(length > 1e-3f)) continue;
            const float hair = (i % 5 ? std::pow(10.0f, exponent(random)) : 0.5f) * (i % 2 ? 1.0f : -1.0f);
            const Point c = a + toEye * (0.2f + 0.3f * (unit(random) + 1)) + normal * (hair / length);
            const Point triangle[3] = {a, b, c};
            judge(clip, camera, errors, triangle, std::fabs(hair) < 1e-2f,
                  "a triangle " + std::to_string(hair) + " off edge-on");
            // Facing the front, the same triangle draws: the test would see
            // a verdict that was wrong.
            drawn += samplesOf(query, triangle) > 0 || samplesOf(query, {a, c, b}) > 0;
        }
    }

    // Slivers through pixel centres: a window-aligned view turned by a
    // small angle, two corners on pixel centres of a row or a diagonal and
    // the third a few snap steps off the line between them, either side.
    Camera turned;
    turned.name = "turned orthographic view";
    turned.projection = ortho(-64, 64, -64, 64, 0, 2);
    turned.modelview = lookAt(Point{64, 64, 1}, Point{64, 64, 0}, Point{0.013f, 1, 0});
    turned.viewport[0] = 0, turned.viewport[1] = 0, turned.viewport[2] = 128, turned.viewport[3] = 128;
    ScreenShapes errors;
    const Matrix4 clip = useCamera(turned, errors);
    const float step = static_cast<float>(errors.snap);
    for (int i = 0; i < 2000; ++i) {
        const float x0 = 10.5f + static_cast<float>(i % 37), y0 = 10.5f + static_cast<float>(i % 53);
        const float dx = static_cast<float>(20 + i % 40), dy = static_cast<float>(i % 3 == 0 ? 0 : i % 29);
        const float length = std::sqrt(dx * dx + dy * dy);
        const float h = step * static_cast<float>(1 + i % 24) * (i % 2 ? 0.5f : -0.5f);
        const Point a{x0, y0, 0}, b{x0 + dx, y0 + dy, 0};
        const Point c{x0 + dx * 0.5f - dy / length * h, y0 + dy * 0.5f + dx / length * h, 0};
        judge(clip, turned, errors, {a, b, c}, true, "a sliver " + std::to_string(h) + " off its base");
    }

    glDisable(GL_CULL_FACE);
    glDeleteQueries(1, &query);
    std::printf("%d triangle verdicts of facing away (%d nearly edge-on), %d triangles drawn facing the front, "
                "%d wrong\n", judged, nearlyEdgeOn, drawn, unsound);
    EXPECT_EQ(unsound, 0);
    EXPECT_GT(judged, 4000);
    EXPECT_GT(nearlyEdgeOn, 1500);
    EXPECT_GT(drawn, 5000);
}

// The pixels of the colour buffer in the camera's viewport.
std::vector<uint8_t> readViewport(const Camera& camera) {
    const int32_t* v = camera.viewport;
    std::vector<uint8_t> pixels(static_cast<size_t>(v[2]) * v[3] * 4);
    glReadPixels(v[0], v[1], v[2], v[3], GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Clears, then draws the triangles in turn, each in its own colour.
std::vector<uint8_t> drawInOrder(const Camera& camera, const Point (&first)[3], const GLubyte* firstColour,
                                 const Point (&second)[3], const GLubyte* secondColour) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    glColor4ubv(firstColour);
    for (const Point& p : first) glVertex3fv(p.data());
    glColor4ubv(secondColour);
    for (const Point& p : second) glVertex3fv(p.data());
    glEnd();
    return readViewport(camera);
}

// A perspective camera of the depth tests, with the world point at window
// position (nx, ny), in half-windows from the centre, at view distance d.
struct DepthView {
    Camera camera;
    ScreenShapes errors;
    Matrix4 clip;
    Point eye, f, s, u;
    float tanX, tanY, zNear, zFar;

    DepthView(int k, double fovy, float nearPlane, float farPlane, Point eyeAt, Point centre)
        : eye(eyeAt), zNear(nearPlane), zFar(farPlane) {
        camera.name = "camera " + std::to_string(k);
        camera.projection = perspectiveMatrix(fovy, 160.0 / 120.0, nearPlane, farPlane);
        camera.modelview = lookAt(eyeAt, centre, Point{0, 0, 1});
        camera.viewport[0] = k, camera.viewport[1] = 2 * k, camera.viewport[2] = 160, camera.viewport[3] = 120;
        use();
        const Point d = centre - eye;
        f = d * (1 / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
        s = Point{f[1], -f[0], 0} * (1 / std::sqrt(f[0] * f[0] + f[1] * f[1]));  // f x up, up = z
        u = Point{s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
        tanY = static_cast<float>(std::tan(fovy * 3.14159265358979 / 360.0));
        tanX = tanY * 160.0f / 120.0f;
    }
    // Loads the camera into GL; the matrix GL applies is read back.
    void use() { clip = useCamera(camera, errors); }
    Point ray(float nx, float ny) const { return f + s * (nx * tanX) + u * (ny * tanY); }
    Point at(float nx, float ny, float d) const { return eye + ray(nx, ny) * d; }
};

std::vector<DepthView> depthViews() {
    std::vector<DepthView> views;
    views.emplace_back(0, 70, 1.0f, 2048.0f, Point{0, 0, 0}, Point{1, 0.1f, 0.05f});
    views.emplace_back(1, 60, 0.5f, 100.0f, Point{3.1f, 1.7f, 7.6f}, Point{0, 0, 0});
    views.emplace_back(2, 90, 4.0f, 8192.0f, Point{-200, 35, 12}, Point{0, 20, -3});
    return views;
}

// Judges pairs of triangles, the first maybe nearer, as the level's
// footprints do, and draws each pair judged so in both orders: the pixels
// must be the same.
class NearerPairs {
public:
    NearerPairs() {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    }
    ~NearerPairs() { glDisable(GL_DEPTH_TEST); }

    GLint depthBits = 0;
    int judged = 0, bySpans = 0, nearlyTouching = 0, beyondWindow = 0, hidden = 0, wrong = 0;

    // Whether the pair was judged (and drawn).
    bool check(DepthView& view, const Point (&a)[3], const Point (&b)[3], bool outside, const std::string& what) {
        const double range[2] = {0.0, 1.0};
        DepthSpan spanA, spanB;
        if (!trianglesDepthSpan(view.errors, view.clip, view.camera.viewport, range, a, 3, spanA, &trianglesA_) ||
            !trianglesDepthSpan(view.errors, view.clip, view.camera.viewport, range, b, 3, spanB, &trianglesB_))
            return false;
        const bool apart = depthSpansApart(spanA, spanB, depthBits);
        if (!apart && !trianglesNearerWhereTheyMeet(trianglesA_.data(), 1, trianglesB_.data(), 1,
                                                     view.camera.viewport, depthBits))
            return false;
        ++judged;
        bySpans += apart;
        nearlyTouching += apart && spanB.lo - spanA.hi < 1e-4;
        beyondWindow += outside;
        static const GLubyte front[4] = {40, 220, 90, 255}, back[4] = {230, 50, 60, 255};
        const std::vector<uint8_t> behindFirst = drawInOrder(view.camera, b, back, a, front);
        const std::vector<uint8_t> nearerFirst = drawInOrder(view.camera, a, front, b, back);
        size_t frontPixels = 0;
        for (size_t p = 0; p < nearerFirst.size(); p += 4) frontPixels += nearerFirst[p] == front[0];
        hidden += frontPixels > 0;
        if (behindFirst != nearerFirst && ++wrong <= 5)
            ADD_FAILURE() << view.camera.name << ": " << what << " judged nearer does not hide the one behind it";
        return true;
    }

private:
    std::vector<DepthTriangle> trianglesA_, trianglesB_;
};

// Pairs of triangles, the second behind the first along the eye's rays,
// one corner beyond the first's farthest by a relative gap from 10^-7 to
// 10^-1 and, mostly, the others further still, at distances from the near
// plane to far off, some slanting steeply in depth, some with corners
// beyond the window's sides: wherever the first is judged nearer, drawing
// them in either order must give the same pixels.
TEST(ScreenShapesOnGL, TrianglesJudgedNearerHideWhatLiesBehindInEitherOrder) {
    REQUIRE_GL();
    NearerPairs pairs;
    ASSERT_GE(pairs.depthBits, 16);
    std::mt19937 random(20261218);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> exponent(-7.0f, -1.0f);
    for (DepthView& view : depthViews()) {
        view.use();
        std::uniform_real_distribution<float> logDistance(std::log(view.zNear * 1.01f), std::log(view.zFar * 0.8f));
        for (int i = 0; i < 1500; ++i) {
            // Corners within 1.2 half-windows of the centre, a tenth of the
            // time up to 1.8 (beyond the window, inside the guard band).
            const float spread = i % 10 == 0 ? 1.8f : 1.2f;
            const float d0 = std::exp(logDistance(random));
            // Steep ones: the corners' distances differ up to tenfold.
            const float steep = i % 4 == 0 ? 10.0f : 1.05f;
            float n[3][2], d[3];
            bool outside = false;
            for (int c = 0; c < 3; ++c) {
                n[c][0] = spread * unit(random);
                n[c][1] = spread * unit(random);
                d[c] = std::min(d0 * (1 + (steep - 1) * 0.5f * (unit(random) + 1)), view.zFar * 0.9f);
                outside = outside || std::fabs(n[c][0]) > 1 || std::fabs(n[c][1]) > 1;
            }
            const float gap = std::pow(10.0f, exponent(random));
            // The one behind: the same rays, or now and then a little
            // beside them, so that it also shows around the nearer one; its
            // nearest corner lies a gap beyond the other's farthest.
            const float beside = i % 3 == 0 ? 0.05f : 0.0f;
            const float farthestOfA = std::max(d[0], std::max(d[1], d[2]));
            const float nearestOfA = std::min(d[0], std::min(d[1], d[2]));
            Point a[3], b[3];
            for (int c = 0; c < 3; ++c) {
                a[c] = view.at(n[c][0], n[c][1], d[c]);
                float behind = farthestOfA * (1 + gap) * (c == 0 ? 1 : 1 + (steep - 1) * 0.5f * (unit(random) + 1));
                // A third of the time its other corners come nearer, so
                // that the two may cross: those must not be judged apart.
                if (i % 3 == 1 && c > 0) behind = nearestOfA * (0.9f + 0.15f * (unit(random) + 1));
                b[c] = view.at(n[c][0] + beside * unit(random), n[c][1] + beside * unit(random),
                               std::min(behind, view.zFar * 0.95f));
            }
            pairs.check(view, a, b, outside, "a triangle " + std::to_string(gap) + " in front");
        }
    }
    std::printf("%d pairs judged one in front (%d by their depth spans, %d of those within 1e-4; %d with corners "
                "beyond the window), %d drawn over each other, %d wrong\n",
                pairs.judged, pairs.bySpans, pairs.nearlyTouching, pairs.beyondWindow, pairs.hidden, pairs.wrong);
    EXPECT_EQ(pairs.wrong, 0);
    EXPECT_GT(pairs.bySpans, 900);
    EXPECT_GT(pairs.nearlyTouching, 300);
    EXPECT_GT(pairs.beyondWindow, 500);
    EXPECT_GT(pairs.hidden, pairs.judged * 9 / 10) << "the triangles must be drawn where they are read back";
}

// A small triangle in front of a large one slanting away in depth, their
// depth spans overlapping: the small one's corners lie on rays through the
// large one, nearer than it by a relative gap from 10^-5 to 10^-1, or, one
// time in three, one corner behind it, so that the two cross. Judged by
// their planes where they meet, either order must give the same pixels.
TEST(ScreenShapesOnGL, TrianglesJudgedNearerWhereTheyMeetHideWhatLiesBehind) {
    REQUIRE_GL();
    NearerPairs pairs;
    ASSERT_GE(pairs.depthBits, 16);
    std::mt19937 random(20261219);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> exponent(-5.0f, -1.0f);
    int crossing = 0, crossingJudged = 0;
    for (DepthView& view : depthViews()) {
        view.use();
        std::uniform_real_distribution<float> logDistance(std::log(view.zNear * 1.5f), std::log(view.zFar * 0.05f));
        for (int i = 0; i < 1500; ++i) {
            // The large one: over most of the window, its corners from one
            // distance to ten times it.
            const float d0 = std::exp(logDistance(random));
            const float corners[3][2] = {{-1.9f, -1.9f}, {1.9f, -1.9f}, {0, 1.9f}};
            Point b[3];
            for (int c = 0; c < 3; ++c)
                b[c] = view.at(corners[c][0], corners[c][1], d0 * (1 + 4.5f * (unit(random) + 1)));
            const Point e1 = b[1] - b[0], e2 = b[2] - b[0];
            const Point normal{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                               e1[0] * e2[1] - e1[1] * e2[0]};
            const auto dot = [](const Point& p, const Point& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
            // The small one: somewhere in the window, on rays through the
            // large one's plane.
            const float cx = 0.85f * unit(random), cy = 0.85f * unit(random);
            const bool crosses = i % 3 == 0;
            crossing += crosses;
            const float size = 0.05f + 0.3f * 0.5f * (unit(random) + 1);
            Point a[3];
            bool outside = false, usable = true;
            for (int c = 0; c < 3; ++c) {
                const float nx = cx + size * unit(random), ny = cy + size * unit(random);
                outside = outside || std::fabs(nx) > 1 || std::fabs(ny) > 1;
                const Point r = view.ray(nx, ny);
                const float hit = dot(normal, b[0] - view.eye) / dot(normal, r);  // view distance of the plane
                usable = usable && hit > view.zNear * 1.2f && hit < view.zFar * 0.9f;
                const float gap = std::pow(10.0f, exponent(random));
                a[c] = view.at(nx, ny, hit * (crosses && c == 0 ? 1 + gap : 1 - gap));
            }
            if (!usable) continue;
            const bool judged = pairs.check(view, a, b, outside, crosses ? "a crossing triangle" : "a triangle");
            crossingJudged += judged && crosses;
        }
    }
    const int byPlanes = pairs.judged - pairs.bySpans;
    std::printf("%d pairs judged one in front (%d by their planes where they meet; %d with corners beyond the "
                "window), %d of %d crossing pairs judged, %d drawn over each other, %d wrong\n",
                pairs.judged, byPlanes, pairs.beyondWindow, crossingJudged, crossing, pairs.hidden, pairs.wrong);
    EXPECT_EQ(pairs.wrong, 0);
    EXPECT_GT(byPlanes, 400);
    EXPECT_GT(pairs.beyondWindow, 20);
    EXPECT_LT(crossingJudged, crossing / 10);
    EXPECT_GT(pairs.hidden, pairs.judged * 9 / 10) << "the triangles must be drawn where they are read back";
}

}  // namespace
