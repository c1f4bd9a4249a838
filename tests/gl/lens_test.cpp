// The level maker's lens, read back from a real context: each view mode
// drawn through the viewer's frame, the overdraw picture against the
// samples counted, a locked visible set seen from elsewhere, and what the
// lens draws over the level: portal outlines, the leak, the lock's marker.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bsp/bsplevel.h"
#include "bsp/bspwriter.h"
#include "capture.h"
#include "client/fixedglstate.h"
#include "client/frame.h"
#include "client/lensview.h"
#include "fixturelevel.h"
#include "gltestcontext.h"
#include "levelrig.h"
#include "renderer/overdrawtarget.h"
#include "renderer/samplecounter.h"
#include "renderer/viewmode.h"
#include "scratchworkingdir.h"
#include "testimages.h"

namespace {

using Rgb = std::array<int, 3>;
const Rgb kClear = {26, 51, 77};  // glClearColor(0.1, 0.2, 0.3)
const Rgb kImage = {200, 40, 120};

// "img": its image times its lightmap, so that each mode shows a part.
const char* const kFiles[][2] = {
    {"data/scripts/img.xml",
     "<material name='img' light='false' transparent='false'>"
     "<texture source='textures/solid.tga' name='base'/><shader>"
     "<vertex source='shaders/img.vert'/><fragment source='shaders/img.frag'/></shader></material>"},
    {"shaders/img.vert",
     "#version 110\nvoid main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_TexCoord[1] = gl_MultiTexCoord1;\n"
     "  gl_Position = ftransform(); }\n"},
    {"shaders/img.frag",
     "#version 110\nuniform sampler2D base;\nuniform sampler2D lightmap;\n"
     "void main() { gl_FragColor = vec4(texture2D(base, gl_TexCoord[0].st).rgb *\n"
     "  texture2D(lightmap, gl_TexCoord[1].st).rgb, 1.0); }\n"},
};

Rgb rgb(const Rgb8& c) { return {c.r, c.g, c.b}; }

void expectColour(const Rgb& actual, const Rgb& expected, const std::string& what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], expected[c], 3) << what << ", channel " << c;
}

void oneLeafForAllFaces(BspWriter& w) {
    BspLeaf leaf = {};
    leaf.numLeafFaces = static_cast<int32_t>(w.faces.size());
    w.leafs = {leaf};
    w.leaffaces.clear();
    for (int32_t f = 0; f < leaf.numLeafFaces; ++f) w.leaffaces.push_back(f);
}

class LensGL : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL();
        scratch_ = std::make_unique<ScratchWorkingDir>("trv-views");
        ASSERT_TRUE(scratch_->made());
        writeTextFiles(scratch_->path(), kLitMaterialFiles);
        writeTextFiles(scratch_->path(), kFiles);
        std::vector<unsigned char> pixels;
        for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {200, 40, 120});
        const std::vector<unsigned char> tga = encodeImage(ImageFormat::Tga, 4, 4, 3, pixels);
        std::filesystem::create_directories("textures");
        std::ofstream("textures/solid.tga", std::ios::binary)
            .write(reinterpret_cast<const char*>(tga.data()), static_cast<std::streamsize>(tga.size()));
        rig_ = std::make_unique<LevelRig>();
    }
    void TearDown() override { rig_.reset(); }

    void load(const BspWriter& writer) {
        ASSERT_TRUE(writer.writeFile("level.bsp"));
        capture([&] { ASSERT_TRUE(rig_->level->load("level.bsp")); });
    }

    // One frame as the viewer draws it, with the camera at `eye` looking
    // along +x.
    void drawFrom(const Vec3& eye, ViewMode mode, SampleCounter* samples = nullptr,
                  std::function<void()> inWorld = nullptr) {
        rig_->level->options.viewMode = mode;
        camera_ = Matrix4();
        camera_.col[3] = Vec4(eye.x, eye.y, eye.z, 1);
        glViewport(0, 0, 800, 600);
        setFixedGLState();
        FrameScene scene;
        scene.level = rig_->level.get();
        scene.camera = camera_;
        scene.overdraw = &overdraw_;
        scene.samples = samples;
        scene.inWorld = inWorld;
        capture([&] { drawFrame(scene); });
        glFinish();
    }

    // The colour at a world point, seen from the last frame's camera.
    Rgb colourAt(float x, float y, float z) {
        glPushMatrix();
        glMultMatrixf(rigidInverse(camera_).data());
        const std::array<int, 2> at = gltest::windowPoint(x, y, z);
        glPopMatrix();
        return pixel(at[0], at[1]);
    }
    Rgb pixel(int x, int y) {
        const std::array<uint8_t, 4> p = gltest::readPixel(x, y);
        return {p[0], p[1], p[2]};
    }

    std::unique_ptr<ScratchWorkingDir> scratch_;  // made first, removed last
    std::unique_ptr<LevelRig> rig_;
    OverdrawTarget overdraw_;
    Matrix4 camera_;
};

TEST_F(LensGL, EachModeShowsItsPartOfTheSurface) {
    BspWriter w;
    w.textures = {BspWriter::makeTexture("textures/base/img")};
    w.lightmaps = {solidLightmap(100, 50, 0)};
    addQuadAtX(w, 100, -60, -30, -25, 25, 0, 0);  // lightmapped
    addQuadAtX(w, 100, -15, 15, -25, 25, 0, -1);  // a polygon without a lightmap: white
    addQuadAtX(w, 100, 30, 60, -25, 25, 0, -1);   // a mesh without one: its vertices' colour
    w.faces.back().type = FACE_MESH;
    for (size_t v = w.vertexes.size() - 4; v < w.vertexes.size(); ++v) {
        const uint8_t colour[4] = {60, 120, 30, 255};
        std::copy(colour, colour + 4, w.vertexes[v].color);
    }
    std::vector<BspVertex> mesh(w.vertexes.end() - 1, w.vertexes.end());
    brightenVertexColours(mesh);
    const Rgb vertexLight = {mesh[0].color[0], mesh[0].color[1], mesh[0].color[2]};
    oneLeafForAllFaces(w);
    load(w);
    rig_->live.curvedSurfaces = true;
    const Rgb light = {250, 125, 0};  // the lightmap as brightened at load

    const struct {
        ViewMode mode;
        Rgb lightmapped, unlit, mesh;
    } cases[] = {
        {ViewMode::Lightmap, light, {255, 255, 255}, vertexLight},
        {ViewMode::Fullbright, kImage, kImage, kImage},
    };
    for (const auto& c : cases) {
        drawFrom({0, 0, 0}, c.mode);
        const std::string what = viewModeName(c.mode);
        expectColour(colourAt(100, -45, 0), c.lightmapped, what + ", lightmapped face");
        expectColour(colourAt(100, 0, 0), c.unlit, what + ", polygon without a lightmap");
        expectColour(colourAt(100, 45, 0), c.mesh, what + ", mesh without a lightmap");
        expectColour(colourAt(100, 0, 40), kClear, what + ", above the faces");
        EXPECT_EQ(rig_->level->lastFrame.faces, 3) << what;
        EXPECT_EQ(rig_->level->lastFrame.draws, c.mode == ViewMode::Lightmap ? 3 : 1) << what;
    }
    // The material's own look, for comparison, and back from the modes.
    drawFrom({0, 0, 0}, ViewMode::Normal);
    expectColour(colourAt(100, -45, 0), {196, 20, 0}, "normal, image x lightmap");
    expectColour(colourAt(100, 0, 0), kImage, "normal, image x white");
}

TEST_F(LensGL, ClustersShowEachClusterInItsOwnColour) {
    // Two rooms split at x = 200; the first sees the second too.
    BspWriter w;
    w.textures = {BspWriter::makeTexture("textures/base/lit")};
    addQuadAtX(w, 100, -60, -10, -25, 25, 0, -1);  // room A, white light
    addQuadAtX(w, 400, 10, 200, -60, 60, 0, -1);   // room B
    splitIntoTwoRooms(w, 1);
    w.setVisible(0, 1);
    load(w);

    drawFrom({0, 0, 0}, ViewMode::Clusters);
    const Rgb a = colourAt(100, -35, 0), b = colourAt(400, 40, 0);
    expectColour(a, rgb(clusterColour(0)), "room A");
    expectColour(b, rgb(clusterColour(1)), "room B");
    EXPECT_NE(a, b);
    expectColour(colourAt(100, 35, 40), kClear, "nothing");
    EXPECT_EQ(rig_->level->lastFrame.viewCluster, 0);
    EXPECT_EQ(rig_->level->lastFrame.leaves, 2);
}

TEST_F(LensGL, OverdrawShowsTheFragmentsEachPixelTookAsTheSampleCountSays) {
    // A large face behind a small one; the schedule lists the far one first
    // and, last, one out of view (the frame's last face keeps its place).
    BspWriter w;
    w.textures = {BspWriter::makeTexture("textures/base/lit")};
    w.lightmaps = {solidLightmap(90, 90, 90)};
    addQuadAtX(w, 300, -150, 150, -100, 100, 0, 0);
    addQuadAtX(w, 150, -20, 20, -20, 20, 0, 0);
    addQuadAtX(w, 100, 900, 950, -20, 20, 0, 0);
    oneLeafForAllFaces(w);
    load(w);

    const struct {
        LevelDrawOrder order;
        uint32_t middle;  // fragments where the two overlap
    } orders[] = {
        {LevelDrawOrder::Design, 2},  // far first: the near face is drawn over it
        {LevelDrawOrder::Sorted, 1},  // nearest first: the far face fails the depth test there
    };
    for (const auto& o : orders) {
        const std::string what = o.order == LevelDrawOrder::Design ? "design order" : "sorted";
        rig_->level->options.drawOrder = o.order;
        SampleCounter samples;
        drawFrom({0, 0, 0}, ViewMode::Overdraw, &samples);
        expectColour(colourAt(150, 0, 0), rgb(overdrawColour(o.middle)), what + ", both faces");
        expectColour(colourAt(300, 100, 0), rgb(overdrawColour(1)), what + ", the far face alone");
        expectColour(pixel(790, 590), rgb(overdrawColour(0)), what + ", nothing drawn");
        // The key's squares in the lower-left corner.
        for (const KeyRect& r : overdrawKey(800, 600))
            if (r.colour != Rgb8{0, 0, 0})
                expectColour(pixel(r.x0 + 1, r.y1 - 2), rgb(r.colour), what + ", the key");

        // The picture and the count agree, pixel for pixel, outside the key.
        std::vector<uint8_t> frame(800 * 600 * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
        uint64_t counted = 0;
        for (int y = 50; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                const uint8_t* p = &frame[static_cast<size_t>(y * 800 + x) * 4];
                for (uint32_t k = 1; k < kOverdrawSteps; ++k)
                    if (rgb(overdrawColour(k)) == Rgb{p[0], p[1], p[2]}) counted += k;
            }
        EXPECT_EQ(samples.result(), counted) << what;
        EXPECT_GT(counted, 100000u) << what;
    }
    // Back in the normal view, the level draws into the window again.
    drawFrom({0, 0, 0}, ViewMode::Normal);
    expectColour(colourAt(150, 0, 0), {225, 225, 225}, "normal");
}

TEST_F(LensGL, ALockedVisibleSetIsDrawnWhereverTheCameraGoes) {
    // Two rooms split at x = 200, each seeing only itself: room A's face at
    // x = 100 (left), room B's at x = 400 (right).
    BspWriter w;
    w.textures = {BspWriter::makeTexture("textures/base/lit")};
    addQuadAtX(w, 100, -60, -10, -25, 25, 0, -1);
    addQuadAtX(w, 400, 10, 200, -60, 60, 0, -1);
    splitIntoTwoRooms(w, 1);
    load(w);
    const Rgb white = {255, 255, 255};

    const struct {
        const char* what;
        bool locked;
        Vec3 lockedAt, eye;
        Rgb roomA, roomB;  // kClear: not drawn
        int32_t cluster;
    } cases[] = {
        {"unlocked in room B", false, {}, {250, 0, 0}, kClear, white, 1},
        {"locked in room A, seen from room B", true, {0, 0, 0}, {250, 0, 0}, kClear, kClear, 0},
        {"locked in room B, seen from room A", true, {300, 0, 0}, {0, 0, 0}, kClear, white, 1},
        {"unlocked in room A", false, {}, {0, 0, 0}, white, kClear, 0},
    };
    for (const auto& c : cases) {
        rig_->level->options.visibilityLocked = c.locked;
        rig_->level->options.lockedAt = c.lockedAt;
        for (ViewMode mode : {ViewMode::Normal, ViewMode::Clusters}) {
            const std::string what = std::string(c.what) + ", " + viewModeName(mode);
            drawFrom(c.eye, mode);
            const bool normal = mode == ViewMode::Normal;
            if (c.eye.x < 100) {
                const Rgb a = normal || c.roomA == kClear ? c.roomA : rgb(clusterColour(0));
                expectColour(colourAt(100, -35, 0), a, what + ", room A's face");
            }
            const Rgb b = normal || c.roomB == kClear ? c.roomB : rgb(clusterColour(1));
            expectColour(colourAt(400, 40, 0), b, what + ", room B's face");
            EXPECT_EQ(rig_->level->lastFrame.viewCluster, c.cluster) << what;
        }
    }
}

// Outlines and the marker lie over the level where they are in the world,
// hidden by the walls in front of them, in every view mode.
TEST_F(LensGL, PortalsTheLeakAndTheLockMarkerAreDrawnWhereTheyLie) {
    BspWriter w;
    w.textures = {BspWriter::makeTexture("textures/base/lit")};
    addQuadAtX(w, 400, -300, 300, -200, 200, 0, -1);  // a white wall behind everything
    addQuadAtX(w, 300, 60, 120, -60, 60, 0, -1);      // a pillar in front of the hidden portal
    oneLeafForAllFaces(w);
    load(w);
    const PortalFile portals = readPortalFile(
        "PRT1\n2\n3\n0\n"
        "4 0 1 (200 -50 -50) (200 50 -50) (200 50 50) (200 -50 50)\n"
        "4 0 1 hint (250 -150 -40) (250 -100 -40) (250 -100 40) (250 -150 40)\n"
        "4 0 1 (350 70 -40) (350 110 -40) (350 110 40) (350 70 40)\n");
    ASSERT_TRUE(portals.valid);
    const std::vector<OutlineVertex> portalLines = portalOutlines(portals);
    const std::vector<OutlineVertex> leak = leakPath(readLeakFile("150 -40 -60\n150 40 -60\n"));
    const Vec3 lockedAt(250, 0, 100);
    const auto lensDrawing = [&] {
        drawOutlines(portalLines, GL_LINES, 1.0f);
        drawOutlines(leak, GL_LINE_STRIP, 3.0f);
        drawLockMarker(lockedAt, cameraPosition(camera_));
    };
    // A pixel of the colour at or right beside where the point lands: lines
    // a pixel wide may fall on either side of it.
    const auto near = [&](const Vec3& p, const Rgb& colour) {
        glPushMatrix();
        glMultMatrixf(rigidInverse(camera_).data());
        const std::array<int, 2> at = gltest::windowPoint(p.x, p.y, p.z);
        glPopMatrix();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const Rgb c = pixel(at[0] + dx, at[1] + dy);
                if (std::abs(c[0] - colour[0]) + std::abs(c[1] - colour[1]) + std::abs(c[2] - colour[2]) < 12)
                    return true;
            }
        return false;
    };
    for (ViewMode mode : {ViewMode::Normal, ViewMode::Lightmap, ViewMode::Overdraw}) {
        const std::string what = viewModeName(mode);
        drawFrom({0, 0, 0}, mode, nullptr, lensDrawing);
        EXPECT_TRUE(near({200, -50, 0}, rgb(kPortalColour))) << what << ", a portal's left edge";
        EXPECT_TRUE(near({200, 0, 50}, rgb(kPortalColour))) << what << ", its top edge";
        EXPECT_FALSE(near({200, 0, 0}, rgb(kPortalColour))) << what << ", its inside";
        EXPECT_TRUE(near({250, -150, 0}, rgb(kHintPortalColour))) << what << ", the hint portal";
        EXPECT_FALSE(near({350, 110, 0}, rgb(kPortalColour))) << what << ", a portal behind the pillar";
        EXPECT_TRUE(near({150, 0, -60}, rgb(kLeakColour))) << what << ", the leak";
        // Magenta, a face's shade of it.
        const Rgb marker = colourAt(250, 0, 100);
        EXPECT_GT(marker[0], 100) << what << ", the lock's marker";
        EXPECT_LT(marker[1], 10) << what << ", the lock's marker";
        EXPECT_NEAR(marker[2], marker[0], 4) << what << ", the lock's marker";
    }
    // From where the set was locked, the marker would fill the view.
    drawFrom(lockedAt, ViewMode::Normal, nullptr, lensDrawing);
    expectColour(colourAt(400, 50, 100), {255, 255, 255}, "the wall, from the lock's place");
}

}  // namespace
