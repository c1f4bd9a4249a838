// Surfaces drawn with the game's shaders, read back from GL: a small level
// (a wall straight ahead of the eye, a big opaque wall behind it), flat-colour
// images and a scripts/test.shader per case, whose right colour follows by
// arithmetic. Every case is drawn with stages folded into one pass and one
// pass per stage; both must give the colour within 2/255 per channel.
// The same level reloaded after its files change, as the workbench does,
// must follow them or, when a rebuilt program does not build, draw as it
// did; and the game-face phase must put back the GL state it changes.
#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bsp/bsplevel.h"
#include "bsp/items.h"
#include "bsp/bspwriter.h"
#include "bsp/gamefaces.h"
#include "bsp/leveldrawstate.h"
#include "bsp/leveldata.h"
#include "bsp/md3.h"
#include "capture.h"
#include "client/fixedglstate.h"
#include "fixturelevel.h"
#include "gameshaders/shaderprogram.h"
#include "gltestcontext.h"
#include "levelrig.h"
#include "levelgen/md3writer.h"
#include "renderer/levelmaterials.h"
#include "renderer/materialreload.h"
#include "scratchworkingdir.h"
#include "shaderoracle.h"
#include "system/vfs.h"
#include "testimages.h"

namespace fs = std::filesystem;

namespace {

// A colour in 0..255 per channel, as a framebuffer byte would hold it.
struct Rgb {
    float r = 0, g = 0, b = 0;
};
Rgb operator*(const Rgb& a, const Rgb& b) { return {a.r * b.r / 255, a.g * b.g / 255, a.b * b.b / 255}; }
Rgb operator*(const Rgb& a, float k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb operator+(const Rgb& a, const Rgb& b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb clamped(const Rgb& c) {
    const auto one = [](float v) { return std::min(255.0f, std::max(0.0f, v)); };
    return {one(c.r), one(c.g), one(c.b)};
}
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

struct Image {
    const char* path;
    int size;  // square
    // Flat: rgba[0]. Four quadrants (size 4): rgba[row * 2 + column], row 0
    // the first decoded row (t below 0.5), column 0 s below 0.5.
    std::array<std::array<uint8_t, 4>, 4> rgba;
    bool quadrants;
};

const Rgb kBase = {160, 80, 40};
const Rgb kOver = {40, 120, 200};  // alpha 102: 0.4
const float kOverAlpha = 0.4f;
const Rgb kGrey = {200, 200, 200};
const Rgb kBack = {30, 60, 20};
const Rgb kFrames[3] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}};
const Rgb kQuadrants[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
const Rgb kSkyFt = {90, 30, 150};
const Rgb kVertex = {64, 128, 192};
const uint8_t kLightmap[3] = {20, 40, 30};

const Image kImages[] = {
    {"textures/test/base.tga", 2, {{{160, 80, 40, 255}}}, false},
    {"textures/test/wall.tga", 2, {{{160, 80, 40, 255}}}, false},  // the implicit shader's image
    {"textures/test/over.tga", 2, {{{40, 120, 200, 102}}}, false},
    {"textures/test/alpha0.tga", 2, {{{200, 200, 200, 0}}}, false},
    {"textures/test/alpha64.tga", 2, {{{200, 200, 200, 64}}}, false},
    {"textures/test/alpha200.tga", 2, {{{200, 200, 200, 200}}}, false},
    {"textures/test/white.tga", 2, {{{255, 255, 255, 255}}}, false},
    {"textures/test/back.tga", 2, {{{30, 60, 20, 255}}}, false},
    {"textures/test/f0.tga", 2, {{{200, 0, 0, 255}}}, false},
    {"textures/test/f1.tga", 2, {{{0, 200, 0, 255}}}, false},
    {"textures/test/f2.tga", 2, {{{0, 0, 200, 255}}}, false},
    {"textures/test/quad.tga", 4, {{{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}}}, true},
    {"env/test_rt.tga", 2, {{{250, 10, 10, 255}}}, false},
    {"env/test_lf.tga", 2, {{{10, 250, 10, 255}}}, false},
    {"env/test_bk.tga", 2, {{{10, 10, 250, 255}}}, false},
    {"env/test_ft.tga", 2, {{{90, 30, 150, 255}}}, false},
    {"env/test_up.tga", 2, {{{250, 250, 250, 255}}}, false},
    {"env/test_dn.tga", 2, {{{5, 5, 5, 255}}}, false},
};

void writeImage(const Image& image) {
    std::vector<unsigned char> pixels;
    for (int y = 0; y < image.size; ++y)
        for (int x = 0; x < image.size; ++x) {
            const int quadrant = image.quadrants ? (y * 2 / image.size) * 2 + x * 2 / image.size : 0;
            const auto& p = image.rgba[static_cast<size_t>(quadrant)];
            pixels.insert(pixels.end(), p.begin(), p.end());
        }
    const std::vector<unsigned char> tga = encodeImage(ImageFormat::Tga, image.size, image.size, 4, pixels);
    fs::create_directories(fs::path(image.path).parent_path());
    std::ofstream(image.path, std::ios::binary)
        .write(reinterpret_cast<const char*>(tga.data()), static_cast<std::streamsize>(tga.size()));
}

// What every case's shader file holds beside the wall's entry.
const char kCommonShaders[] =
    "textures/test/back { { map textures/test/back.tga } }\n"
    "textures/test/fog { surfaceparm fog fogParms ( 0 0 1 ) 200 }\n";

// The wall's corners run from s, t = -0.25 to 0.75, so its centre reads the
// texel centre of a four-quadrant image's first quadrant.
constexpr float kWallX = 100, kWallHalf = 50, kTexStart = -0.25f;
constexpr float kFogFrom = 50, kFogTo = 150, kFogDistance = 200;

struct Layout {
    bool flipped = false;  // the wall turns its back to the eye
    bool fogged = false;   // the wall stands inside a fog box
    // The wall is a mesh without a lightmap, its vertex colours holding the
    // light the lightmap holds.
    bool vertexLit = false;
    // Everything that many times farther from the eye, the same size on
    // screen.
    float scale = 1;
    // A square half the wall's size on the wall's plane, "textures/test/decal".
    bool decal = false;
};

// The wall (texture 0, "textures/test/wall") at x = 100, 100 x 100 around
// the x axis, facing the eye at the origin unless flipped, with the vertex
// colour kVertex and a lightmap of kLightmap; the back wall (texture 1) at
// x = 200, filling the view. Optionally a fog box from x = 50 to 150 holding
// the wall.
BspWriter wallLevel(const Layout& layout) {
    BspWriter w;
    w.entities = "{ \"classname\" \"worldspawn\" }";
    w.textures = {BspWriter::makeTexture("textures/test/wall"), BspWriter::makeTexture("textures/test/back")};
    if (layout.decal) w.textures.push_back(BspWriter::makeTexture("textures/test/decal"));
    BspLightmap lightmap;
    for (size_t i = 0; i < sizeof lightmap.rgb; ++i) lightmap.rgb[i] = kLightmap[i % 3];
    w.lightmaps = {lightmap};
    const auto square = [&](float x, float half, float normal, int32_t texture, bool reversed) {
        BspVertex corners[4] = {};
        const float spans[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; ++i) {
            const int k = reversed ? (4 - i) % 4 : i;
            BspVertex& v = corners[i];
            v.position[0] = x;
            v.position[1] = spans[k][0] * half;
            v.position[2] = spans[k][1] * half;
            v.texCoord[0] = kTexStart + (spans[k][0] + 1) / 2;
            v.texCoord[1] = kTexStart + (spans[k][1] + 1) / 2;
            v.lightmapCoord[0] = v.lightmapCoord[1] = 0.5f;
            v.normal[0] = normal;
            v.color[0] = layout.vertexLit ? kLightmap[0] : static_cast<uint8_t>(kVertex.r);
            v.color[1] = layout.vertexLit ? kLightmap[1] : static_cast<uint8_t>(kVertex.g);
            v.color[2] = layout.vertexLit ? kLightmap[2] : static_cast<uint8_t>(kVertex.b);
            v.color[3] = 255;
        }
        const int32_t face = addSquareFace(w, corners, texture, 0);
        w.faces[static_cast<size_t>(face)].effect = -1;
        return face;
    };
    const float k = layout.scale;
    const int32_t wall = square(kWallX * k, kWallHalf * k, layout.flipped ? 1.0f : -1.0f, 0, layout.flipped);
    if (layout.vertexLit) {
        w.faces[static_cast<size_t>(wall)].type = FACE_MESH;
        w.faces[static_cast<size_t>(wall)].lightmap = -1;
    }
    square(200 * k, 300 * k, -1, 1, false);
    if (layout.decal) square(kWallX * k, kWallHalf * k / 2, -1, 2, false);
    if (layout.fogged) {
        const float mins[3] = {kFogFrom, -100, -100}, maxs[3] = {kFogTo, 100, 100};
        w.faces[static_cast<size_t>(wall)].effect = w.addFogBox("textures/test/fog", mins, maxs);
    }
    BspLeaf leaf = {};
    leaf.numLeafFaces = static_cast<int32_t>(w.faces.size());
    w.leafs = {leaf};
    for (int32_t f = 0; f < leaf.numLeafFaces; ++f) w.leaffaces.push_back(f);
    return w;
}

// The light a stage reads from stored light: brightened as the level
// brightens it at load, then doubled ($lightmap stages, rgbGen vertex).
Rgb lightRead(Rgb stored) {
    uint8_t texel[3] = {static_cast<uint8_t>(stored.r), static_cast<uint8_t>(stored.g),
                        static_cast<uint8_t>(stored.b)};
    brightenPixel(texel);
    return clamped(Rgb{2.0f * texel[0], 2.0f * texel[1], 2.0f * texel[2]});
}

// What a $lightmap stage reads from the level's lightmap.
Rgb lightmapStage() { return lightRead(Rgb{float(kLightmap[0]), float(kLightmap[1]), float(kLightmap[2])}); }

int quadrantIndex(TexCoord st) {
    const int column = fractOf(st.s) < 0.5f ? 0 : 1;
    const int row = fractOf(st.t) < 0.5f ? 0 : 1;
    return row * 2 + column;
}
Rgb quadrantAt(TexCoord st) { return kQuadrants[quadrantIndex(st)]; }

struct Case {
    Case(const char* what_, std::string wall_, float time_, Rgb expected_, Layout layout_ = Layout(),
         Vec3 sample_ = Vec3(kWallX, 0, 0))
        : what(what_), wall(std::move(wall_)), time(time_), expected(expected_), layout(layout_), sample(sample_) {}
    const char* what;
    std::string wall;  // the wall's entry in scripts/test.shader; empty: none (implicit)
    float time;
    Rgb expected;
    Layout layout;
    Vec3 sample;  // the world point whose pixel is read
};

// The scratch folder as the only search path, for as long as this lives.
struct ScratchSearchPath {
    explicit ScratchSearchPath(const fs::path& folder) {
        ok = vfsInit(nullptr, error) && vfsMountFolder(folder.string(), error);
    }
    ~ScratchSearchPath() { vfsShutdown(); }
    ScratchSearchPath(const ScratchSearchPath&) = delete;
    ScratchSearchPath& operator=(const ScratchSearchPath&) = delete;
    bool ok = false;
    std::string error;
};

class GameFacesGL : public testing::Test {
protected:
    void SetUp() override { REQUIRE_GL(); }

    // Loads the case's level and draws it one-pass, then multipass (`frames`
    // times each); the two colours at the sample point after the last frame.
    void draw(const Case& c, Rgb drawn[2], std::string& log, int frames = 1) {
        ScratchWorkingDir scratch("trv-gamefaces");
        ASSERT_TRUE(scratch.made());
        for (const Image& image : kImages) writeImage(image);
        fs::create_directories("scripts");
        // The case's entries first: the first shader of a name wins, so a
        // case may draw the back wall its own way.
        std::ofstream("scripts/test.shader") << c.wall << "\n" << kCommonShaders;
        ASSERT_TRUE(wallLevel(c.layout).writeFile("level.bsp"));
        // The .shader files are found through the search path.
        const ScratchSearchPath searchPath(scratch.path());
        ASSERT_TRUE(searchPath.ok) << searchPath.error;
        float time = c.time;
        LevelRig rig;
        rig.level->options.levelMaterials = true;
        rig.live.curvedSurfaces = true;  // meshes drawn, as for a named level
        rig.level->options.shaderTime = &time;
        bool loaded = false;
        log = capture([&] { loaded = rig.level->load("level.bsp"); }).out;
        ASSERT_TRUE(loaded) << log;
        gltest::drainGLErrors();
        for (int pass = 0; pass < 2; ++pass) {
            rig.level->options.multipass = pass == 1;
            for (int frame = 0; frame < frames; ++frame) drawFrame(rig, log);
            glFinish();
            drawn[pass] = colourAt(c.sample);
        }
        EXPECT_EQ(gltest::drainGLErrors(), 0) << log;
    }

    // One frame from the origin, as the viewer draws a level it is given (no
    // far plane); its lines added to log.
    static void drawFrame(LevelRig& rig, std::string& log) {
        glViewport(0, 0, 800, 600);
        setFixedGLState();
        setOpenProjection();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        log += capture([&] { rig.level->render(Vec3(0, 0, 0)); }).out;
    }

    // The colour at a world point, through the matrices of the last frame.
    static Rgb colourAt(const Vec3& p) {
        GLdouble model[16], projection[16], sx, sy, sz;
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        gluProject(p.x, p.y, p.z, model, projection, viewport, &sx, &sy, &sz);
        const std::array<uint8_t, 4> pixel = gltest::readPixel(static_cast<int>(sx), static_cast<int>(sy));
        return {static_cast<float>(pixel[0]), static_cast<float>(pixel[1]), static_cast<float>(pixel[2])};
    }

    void run(const std::vector<Case>& cases, int frames = 1) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Rgb drawn[2];
            std::string log;
            draw(c, drawn, log, frames);
            if (HasFatalFailure()) return;
            const Rgb expected = clamped(c.expected);
            for (int pass = 0; pass < 2; ++pass) {
                const float got[3] = {drawn[pass].r, drawn[pass].g, drawn[pass].b};
                const float want[3] = {expected.r, expected.g, expected.b};
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(got[k], want[k], 2.0f)
                        << (pass ? "multipass" : "one pass") << ", channel " << k << ": drew " << drawn[pass]
                        << ", expected " << expected << "\n" << log;
            }
            EXPECT_NEAR(drawn[0].r, drawn[1].r, 2.0f) << drawn[0] << " one pass, " << drawn[1] << " multipass";
            EXPECT_NEAR(drawn[0].g, drawn[1].g, 2.0f) << drawn[0] << " one pass, " << drawn[1] << " multipass";
            EXPECT_NEAR(drawn[0].b, drawn[1].b, 2.0f) << drawn[0] << " one pass, " << drawn[1] << " multipass";
        }
    }
};

TEST_F(GameFacesGL, BlendFunctionsOverAnOpaqueStage) {
    const std::string base = "{ map textures/test/base.tga } ";
    const auto over = [&](const char* blend) {
        return "textures/test/wall { " + base + "{ map textures/test/over.tga blendFunc " + blend + " } }";
    };
    const Rgb white = {255, 255, 255};
    run({
        {"add", over("add"), 0, kBase + kOver},
        {"filter", over("filter"), 0, kBase * kOver},
        {"blend", over("blend"), 0, kOver * kOverAlpha + kBase * (1 - kOverAlpha)},
        {"GL_ONE GL_ZERO replaces", over("GL_ONE GL_ZERO"), 0, kOver},
        {"GL_ONE_MINUS_DST_COLOR GL_ZERO", over("GL_ONE_MINUS_DST_COLOR GL_ZERO"), 0,
         kOver * Rgb{white.r - kBase.r, white.g - kBase.g, white.b - kBase.b}},
        {"GL_DST_COLOR GL_SRC_ALPHA", over("GL_DST_COLOR GL_SRC_ALPHA"), 0, kOver * kBase + kBase * kOverAlpha},
        // A first stage that blends meets the wall behind, drawn before it.
        {"first stage adds onto the back wall",
         "textures/test/wall { { map textures/test/over.tga blendFunc add } }", 0, kBack + kOver},
        {"three stages in order",
         "textures/test/wall { " + base + "{ map textures/test/over.tga blendFunc filter } "
         "{ map textures/test/over.tga blendFunc add } }", 0, kBase * kOver + kOver},
    });
}

TEST_F(GameFacesGL, AlphaTestsDiscardWhatFails) {
    const auto tested = [](const char* image, const char* test) {
        return std::string("textures/test/wall { { map textures/test/") + image + ".tga alphaFunc " + test + " } }";
    };
    run({
        {"GT0, alpha 0", tested("alpha0", "GT0"), 0, kBack},
        {"GT0, alpha 64", tested("alpha64", "GT0"), 0, kGrey},
        {"LT128, alpha 64", tested("alpha64", "LT128"), 0, kGrey},
        {"LT128, alpha 200", tested("alpha200", "LT128"), 0, kBack},
        {"GE128, alpha 64", tested("alpha64", "GE128"), 0, kBack},
        {"GE128, alpha 200", tested("alpha200", "GE128"), 0, kGrey},
        {"a later stage failing adds nothing",
         "textures/test/wall { { map textures/test/base.tga } "
         "{ map textures/test/alpha64.tga alphaFunc GE128 blendFunc add } }", 0, kBase},
    });
}

TEST_F(GameFacesGL, ClockDrivenStages) {
    const std::string anim = "textures/test/wall { { animMap 2 textures/test/f0.tga textures/test/f1.tga "
                             "textures/test/f2.tga } }";
    Wave sine;
    sine.func = WaveFunc::Sin;
    sine.base = 0.5f;
    sine.amp = 0.25f;
    sine.freq = 0.25f;
    const float sineAt1 = waveValue(sine, 1.0f);
    ASSERT_NEAR(sineAt1, 0.75f, 1e-4f);  // the wave's peak: a quarter cycle in

    ShaderStage rotate;
    TexMod turn;
    turn.kind = TexModKind::Rotate;
    turn.values[0] = 90;
    rotate.tcMods = {turn};
    SurfacePoint centre;
    centre.base = {kTexStart + 0.5f, kTexStart + 0.5f};
    const TexCoord turned = stageTexCoord(rotate, centre, Vec3(0, 0, 0), 1.0f);

    // Looking at (100, 30, 30): the view direction reflected on the wall
    // points to a quadrant other than the one the surface coordinates give.
    const Vec3 offCentre(kWallX, 30, 30);
    ShaderStage environment;
    environment.tcGen = TexGen::Environment;
    SurfacePoint point;
    point.position = offCentre;
    point.normal = Vec3(-1, 0, 0);
    const TexCoord reflected = generateTexCoord(environment, point, Vec3(0, 0, 0));
    const TexCoord surface = {kTexStart + (offCentre.y + kWallHalf) / (2 * kWallHalf),
                              kTexStart + (offCentre.z + kWallHalf) / (2 * kWallHalf)};

    std::vector<Case> cases = {
        {"animMap, frame 0 at 0.3 s", anim, 0.3f, kFrames[0]},
        {"animMap, frame 2 at 1.2 s", anim, 1.2f, kFrames[2]},
        {"rgbGen wave sin", "textures/test/wall { { map textures/test/white.tga rgbGen wave sin 0.5 0.25 0 0.25 } }",
         1.0f, Rgb{255, 255, 255} * sineAt1},
        {"rgbGen wave clamped at 1",
         "textures/test/wall { { map textures/test/base.tga rgbGen wave square 0.8 0.5 0 1 } }", 0.25f, kBase},
        {"unmoved quadrant", "textures/test/wall { { map textures/test/quad.tga } }", 0, kQuadrants[0]},
        {"tcMod scroll", "textures/test/wall { { map textures/test/quad.tga tcMod scroll 0.25 0 } }", 2.0f,
         kQuadrants[1]},
        // Scrolled past the image's edge: repeated, the first column shows
        // again; clamped, the edge's column stretches on.
        {"map repeats", "textures/test/wall { { map textures/test/quad.tga tcMod scroll 0.9 0 } }", 1.0f,
         kQuadrants[0]},
        {"clampMap stretches the edge", "textures/test/wall { { clampMap textures/test/quad.tga tcMod scroll 0.9 0 } }",
         1.0f, kQuadrants[1]},
        {"tcMod rotate", "textures/test/wall { { map textures/test/quad.tga tcMod rotate 90 } }", 1.0f,
         quadrantAt(turned)},
        {"tcGen environment", "textures/test/wall { { map textures/test/quad.tga tcGen environment } }", 0,
         quadrantAt(reflected), Layout(), offCentre},
        {"deformVertexes move, at rest",
         "textures/test/wall { deformVertexes move 0 200 0 sin 0 1 0 0.25 { map textures/test/base.tga } }", 0,
         kBase},
        {"deformVertexes move, moved away",
         "textures/test/wall { deformVertexes move 0 200 0 sin 0 1 0 0.25 { map textures/test/base.tga } }", 1.0f,
         kBack},
    };
    // The cases must tell a moved coordinate from an unmoved one.
    ASSERT_NE(quadrantIndex(turned), 0);
    ASSERT_NE(quadrantIndex(reflected), quadrantIndex(surface));
    run(cases);
}

// A frame binds every pass's textures afresh: drawn more times over than GL
// has texture units, a pass whose stages share one image (or the white
// texture of missing ones) still finds each texture on the unit its sampler
// names, and GL takes every sampler value it is sent.
TEST_F(GameFacesGL, PassesKeepTheirTexturesFrameAfterFrame) {
    const Rgb white = {255, 255, 255};
    run({
        {"one image in two stages, and the lightmap", "textures/test/wall { { map $lightmap } "
         "{ map textures/test/base.tga blendFunc filter } { map textures/test/base.tga blendFunc filter } }", 0,
         lightmapStage() * kBase * kBase},
        {"missing images in three stages", "textures/test/wall { { map textures/test/base.tga } "
         "{ map textures/test/none1.tga blendFunc filter } { map textures/test/none2.tga blendFunc filter } "
         "{ map textures/test/none3.tga blendFunc filter } }", 0, kBase * white},
        {"implicit shader", "", 0, kBase * lightmapStage()},
    }, 40);
}

// A clampMap stretches its own stage's image only: another stage or shader
// mapping the same image repeats it, whichever was made first.
TEST_F(GameFacesGL, ClampMapClampsItsOwnStageOnly) {
    const std::string wall = "textures/test/wall { { clampMap textures/test/quad.tga tcMod scroll 0.9 0 } }\n";
    const std::string back = "textures/test/back { { map textures/test/quad.tga tcMod scroll 0.9 0 } }\n";
    // On the back wall beside the front one: s = 0.45 + 0.9 at one second.
    const Vec3 onBack(200, 120, 0);
    run({
        {"clampMap in one shader", wall + back, 1.0f, kQuadrants[1]},
        {"map of the same image in another", wall + back, 1.0f, kQuadrants[0], Layout(), onBack},
        {"map made first, clampMap after", back + wall, 1.0f, kQuadrants[1]},
        {"clampMap and map in one shader",
         "textures/test/wall { { clampMap textures/test/quad.tga tcMod scroll 0.9 0 } "
         "{ map textures/test/quad.tga tcMod scroll 0.9 0 blendFunc add } }", 1.0f, kQuadrants[1] + kQuadrants[0]},
    });
}

// Skies that leave something out, and a level far larger than most, its
// decals still in front of their walls: each draws what it can, without a
// GL error.
TEST_F(GameFacesGL, OddSkiesAndFarReaches) {
    Layout farthest;
    farthest.scale = 600;  // the wall 60,000 units away, the back wall 120,000
    Layout onWall;
    onWall.decal = true;
    Layout onFarWall = onWall;
    onFarWall.scale = 100;
    const std::string decal = "textures/test/wall { { map textures/test/base.tga } }\n"
                              "textures/test/decal { polygonOffset { map textures/test/f0.tga } }";
    const Rgb white = {255, 255, 255};
    run({
        {"a far box whose images are missing draws white",
         "textures/test/wall { surfaceparm sky skyParms env/none - - }", 0, white},
        {"a sky without skyParms draws its stages as clouds",
         "textures/test/wall { surfaceparm sky { map textures/test/base.tga } }", 0, kBase},
        {"a sky of nothing at all draws black", "textures/test/wall { surfaceparm sky }", 0, Rgb{0, 0, 0}},
        // Its corners not the wall's, a decal's depths are interpolated
        // apart from the wall's: only its offset keeps it in front.
        {"a decal on a wall", decal, 0, kFrames[0], onWall},
        {"a decal on a wall 10,000 units away", decal, 0, kFrames[0], onFarWall,
         Vec3(kWallX * onFarWall.scale, 0, 0)},
        {"a wall 60,000 units away", "textures/test/wall { { map textures/test/base.tga } }", 0, kBase, farthest,
         Vec3(kWallX * farthest.scale, 0, 0)},
        {"a sky 60,000 units away", "textures/test/wall { surfaceparm sky skyParms env/test - - }", 0, kSkyFt,
         farthest, Vec3(kWallX * farthest.scale, 0, 0)},
    });
}

TEST_F(GameFacesGL, LightingSidesSkyAndFog) {
    const Rgb lit = kBase * lightmapStage();
    Layout flipped;
    flipped.flipped = true;
    Layout fogged;
    fogged.fogged = true;
    Layout vertexLit;
    vertexLit.vertexLit = true;
    Layout far;
    far.scale = 50;
    const float fog = (kWallX - kFogFrom) / kFogDistance;
    const std::string base = "{ map textures/test/base.tga } }";
    run({
        {"implicit shader: image x lightmap", "", 0, lit},
        {"explicit lightmap stage", "textures/test/wall { { map $lightmap } "
         "{ map textures/test/wall.tga blendFunc filter } }", 0, lit},
        {"rgbGen vertex", "textures/test/wall { { map textures/test/base.tga rgbGen vertex } }", 0,
         kBase * lightRead(kVertex)},
        // The same light stored in a mesh's vertex colours as in the wall's
        // lightmap shows the same.
        {"implicit shader on a vertex-lit mesh", "", 0, lit, vertexLit},
        {"front side only, seen from behind", "textures/test/wall { " + base, 0, kBack, flipped},
        {"cull none, seen from behind", "textures/test/wall { cull none " + base, 0, kBase, flipped},
        {"cull back, seen from behind", "textures/test/wall { cull back " + base, 0, kBase, flipped},
        {"cull back, seen from the front", "textures/test/wall { cull back " + base, 0, kBack},
        // Turned toward the eye, the wall shows its front whichever way it was built.
        {"autosprite, built facing away", "textures/test/wall { deformVertexes autosprite " + base, 0, kBase,
         flipped},
        {"autosprite2, built facing away", "textures/test/wall { deformVertexes autosprite2 " + base, 0, kBase,
         flipped},
        {"autosprite2, built facing the eye", "textures/test/wall { deformVertexes autosprite2 " + base, 0, kBase},
        {"sky box: +x shows ft", "textures/test/wall { surfaceparm sky skyParms env/test - - }", 0, kSkyFt},
        // The sky is at infinite distance, wherever its surfaces are.
        {"sky box 5,000 units away", "textures/test/wall { surfaceparm sky skyParms env/test - - }", 0, kSkyFt,
         far, Vec3(kWallX * far.scale, 0, 0)},
        {"a wall 5,000 units away", "textures/test/wall { " + base, 0, kBase, far, Vec3(kWallX * far.scale, 0, 0)},
        // Two stages: drawn a stage at a time, the fog comes as a pass of its own.
        {"fog volume", "textures/test/wall { { map textures/test/base.tga } "
         "{ map textures/test/over.tga blendFunc filter } }", 0,
         kBase * kOver * (1 - fog) + Rgb{0, 0, 255} * fog, fogged},
    });
}

// Items: an md3 of one square, drawn at two items' places with its image,
// lit per vertex by the light grid: every cell holds an ambient colour and a
// directed one whose light comes from the eye's side, so the square, facing
// the eye, shows both. Weapons are drawn 1.5 times larger; all items turn, a
// quarter turn in a quarter of 2.048 s, which sets the square edge-on.
TEST_F(GameFacesGL, ItemsAreDrawnWithTheirModelsTurningLitByTheGrid) {
    ScratchWorkingDir scratch("trv-items");
    ASSERT_TRUE(scratch.made());
    writeImage({"models/test/white.tga", 2, {{{255, 255, 255, 255}}}, false});
    Md3Model square;
    square.valid = true;
    square.frames.resize(1);
    Md3Surface surface;
    surface.name = "square";
    surface.shader = "models/test/white.tga";
    surface.frameCount = 1;
    surface.vertexCount = 4;
    const float corners[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
    for (const auto& corner : corners) {
        surface.positions.push_back(Vec3(0, corner[0], corner[1]));
        surface.normals.push_back(Vec3(-1, 0, 0));
        surface.st.insert(surface.st.end(), {0.5f, 0.5f});
    }
    surface.indices = {0, 1, 2, 0, 2, 3};
    square.surfaces.push_back(surface);
    const std::vector<uint8_t> bytes = md3Bytes(square);
    for (const char* path : {"models/powerups/armor/armor_red.md3", "models/weapons2/railgun/railgun.md3"}) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    BspWriter w;
    w.entities =
        "{ \"classname\" \"worldspawn\" }\n"
        "{ \"classname\" \"item_armor_body\" \"origin\" \"100 -30 0\" }\n"
        "{ \"classname\" \"weapon_railgun\" \"origin\" \"100 30 0\" }\n"
        "{ \"classname\" \"item_armor_combat\" \"origin\" \"100 0 40\" }\n";
    BspModel world = {};
    for (int axis = 0; axis < 3; ++axis) {
        world.mins[axis] = axis == 2 ? -128.0f : -64.0f;
        world.maxs[axis] = -world.mins[axis];
    }
    w.models = {world};
    // 3 x 3 x 3 cells; the light from -X: phi 90 degrees (64), theta 180 (128).
    const uint8_t cell[8] = {20, 10, 0, 0, 0, 20, 64, 128};
    for (int c = 0; c < 27; ++c) w.lightGrid.insert(w.lightGrid.end(), cell, cell + 8);
    ASSERT_TRUE(w.writeFile("level.bsp"));

    const ScratchSearchPath searchPath(scratch.path());
    ASSERT_TRUE(searchPath.ok) << searchPath.error;
    float time = 0;
    LevelRig rig;
    rig.level->options.levelMaterials = true;
    rig.level->options.brushEntities = true;
    rig.level->options.shaderTime = &time;
    rig.live.curvedSurfaces = true;
    bool loaded = false;
    std::string log = capture([&] { loaded = rig.level->load("level.bsp"); }).out;
    ASSERT_TRUE(loaded) << log;
    for (const char* line : {"Item model not found: models/powerups/armor/armor_yel.md3\n",
                             "Items: 2 drawn, 1 without a model\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in:\n" << log;

    const auto frame = [&] {
        drawFrame(rig, log);
        glFinish();
    };
    const auto near = [](const Rgb& a, const Rgb& b) {
        return std::fabs(a.r - b.r) <= 2 && std::fabs(a.g - b.g) <= 2 && std::fabs(a.b - b.b) <= 2;
    };
    // image x (ambient + directed), each brightened as lightmaps are and
    // read doubled, as a vertex-lit stage reads its light.
    const Rgb lit = clamped(lightRead(Rgb{20, 10, 0}) + lightRead(Rgb{0, 0, 20}));
    frame();
    EXPECT_TRUE(near(colourAt(Vec3(100, -30, 0)), lit)) << colourAt(Vec3(100, -30, 0)) << " for " << lit;
    EXPECT_FALSE(near(colourAt(Vec3(100, -30 + 12, 0)), lit)) << "the armour is 20 units wide";
    EXPECT_TRUE(near(colourAt(Vec3(100, 30 + 12, 0)), lit)) << "the weapon is 30 units wide";
    EXPECT_FALSE(near(colourAt(Vec3(100, 0, 40)), lit)) << "no model, nothing drawn";

    time = kItemTurnSeconds / 4;
    frame();
    EXPECT_FALSE(near(colourAt(Vec3(100, -30 + 5, 0)), lit)) << "edge-on after a quarter turn";
    EXPECT_FALSE(near(colourAt(Vec3(100, 30 + 5, 0)), lit)) << "edge-on after a quarter turn";
}

// The same wall level loaded once and kept, for cases that change its files
// and reload the level materials in place, as the workbench's F5 does.
class GameShaderReloadGL : public GameFacesGL {
protected:
    void TearDown() override {
        if (rig_) capture([&] { rig_.reset(); });
        if (searchPath_) vfsShutdown();
        searchPath_ = false;
        scratch_.reset();
    }

    void load(const std::string& shaders, const Layout& layout = Layout()) {
        scratch_ = std::make_unique<ScratchWorkingDir>("trv-gamereload");
        ASSERT_TRUE(scratch_->made());
        for (const Image& image : kImages) writeImage(image);
        writeShaders(shaders);
        ASSERT_TRUE(wallLevel(layout).writeFile("level.bsp"));
        std::string error;
        ASSERT_TRUE(vfsInit(nullptr, error)) << error;
        searchPath_ = true;
        ASSERT_TRUE(vfsMountFolder(scratch_->path().string(), error)) << error;
        rig_ = std::make_unique<LevelRig>();
        rig_->level->options.levelMaterials = true;
        rig_->level->options.shaderTime = &time_;
        bool loaded = false;
        log_ = capture([&] { loaded = rig_->level->load("level.bsp"); }).out;
        ASSERT_TRUE(loaded) << log_;
        gltest::drainGLErrors();
    }

    static void writeShaders(const std::string& text) {
        fs::create_directories("scripts");
        std::ofstream("scripts/test.shader") << text << "\n";
    }

    // What the workbench does after the files changed.
    ReloadCounts reload() {
        ReloadCounts counts;
        log_ += capture([&] {
                    counts = rig_->level->reloadLevelMaterialImages(std::cout);
                    rig_->level->refreshMaterialFacts();
                }).out;
        return counts;
    }

    // The colour at the wall's centre, drawn one pass or multipass.
    Rgb drawn(bool multipass) {
        rig_->level->options.multipass = multipass;
        glViewport(0, 0, 800, 600);
        setFixedGLState();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        log_ += capture([&] { rig_->level->render(Vec3(0, 0, 0)); }).out;
        glFinish();
        return colourAt(Vec3(kWallX, 0, 0));
    }

    // Both ways of drawing give `expected`, within 2/255 per channel.
    void expectDrawn(const Rgb& expected, const char* when) {
        const Rgb want = clamped(expected);
        for (int multipass = 0; multipass < 2; ++multipass) {
            const Rgb got = drawn(multipass == 1);
            const bool near = std::fabs(got.r - want.r) <= 2 && std::fabs(got.g - want.g) <= 2 &&
                              std::fabs(got.b - want.b) <= 2;
            EXPECT_TRUE(near) << when << (multipass ? ", multipass" : ", one pass") << ": drew " << got
                              << ", expected " << want << "\n" << log_;
        }
    }

    std::unique_ptr<ScratchWorkingDir> scratch_;
    bool searchPath_ = false;
    std::unique_ptr<LevelRig> rig_;
    float time_ = 0;
    std::string log_;
};

// The GL state the game-face phase may change, read back from GL.
std::vector<std::pair<std::string, std::vector<double>>> gameFaceState() {
    const auto enabled = [](GLenum capability) { return std::vector<double>{glIsEnabled(capability) ? 1.0 : 0.0}; };
    const auto integers = [](GLenum name, int count) {
        GLint values[4] = {};
        glGetIntegerv(name, values);
        return std::vector<double>(values, values + count);
    };
    const auto floats = [](GLenum name, int count) {
        GLfloat values[4] = {};
        glGetFloatv(name, values);
        return std::vector<double>(values, values + count);
    };
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    return {
        {"blend", enabled(GL_BLEND)},
        {"blend factors", {integers(GL_BLEND_SRC, 1)[0], integers(GL_BLEND_DST, 1)[0]}},
        {"depth function", integers(GL_DEPTH_FUNC, 1)},
        {"depth writes", {depthMask ? 1.0 : 0.0}},
        {"culling", enabled(GL_CULL_FACE)},
        {"culled side", integers(GL_CULL_FACE_MODE, 1)},
        {"polygon modes", integers(GL_POLYGON_MODE, 2)},
        {"polygon offset fill", enabled(GL_POLYGON_OFFSET_FILL)},
        {"polygon offset line", enabled(GL_POLYGON_OFFSET_LINE)},
        {"polygon offset", {floats(GL_POLYGON_OFFSET_FACTOR, 1)[0], floats(GL_POLYGON_OFFSET_UNITS, 1)[0]}},
        {"colour array", enabled(GL_COLOR_ARRAY)},
        {"current colour", floats(GL_CURRENT_COLOR, 4)},
        {"array buffer", integers(GL_ARRAY_BUFFER_BINDING, 1)},
        {"element buffer", integers(GL_ELEMENT_ARRAY_BUFFER_BINDING, 1)},
        {"program", integers(GL_CURRENT_PROGRAM, 1)},
        {"active texture", integers(GL_ACTIVE_TEXTURE, 1)},
        {"client active texture", integers(GL_CLIENT_ACTIVE_TEXTURE, 1)},
    };
}

TEST_F(GameShaderReloadGL, TheGameFacePhasePutsBackTheStateItChanges) {
    // Sides, offsets, blends, depth tests and the fog pass all set state.
    Layout fogged;
    fogged.fogged = true;
    load(std::string(kCommonShaders) +
             "textures/test/wall { cull none polygonOffset { map textures/test/base.tga } "
             "{ map textures/test/over.tga blendFunc add depthFunc equal } }",
         fogged);
    if (HasFatalFailure()) return;
    BspLevel& level = *rig_->level;
    std::vector<int32_t> faces;
    for (size_t f = 0; f < level.data.faces.records.size(); ++f) faces.push_back(static_cast<int32_t>(f));
    GameFaceInputs in{level.drawResources()};
    in.fogs = &level.fogs;
    in.vertexBuffer = level.batchedRenderer().vertexBuffer();
    in.indices = &level.batchedRenderer().levelIndices();
    in.faceRanges = &level.batchedRenderer().faceRanges();
    in.multipass = true;
    GLuint otherBuffers[2] = {};
    glGenBuffers(2, otherBuffers);

    // One state with everything off or at GL's defaults, one with
    // everything on and set otherwise than the phase sets it.
    const struct {
        const char* what;
        bool on;
    } starts[] = {{"off", false}, {"on", true}};
    GameFaceRenderer renderer;
    for (const auto& start : starts) {
        SCOPED_TRACE(start.what);
        // Whatever this case sets is put back after it, for the tests after.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        glViewport(0, 0, 800, 600);
        setFixedGLState();
        setLevelDrawState(false);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const auto set = [&](GLenum capability) {
            if (start.on)
                glEnable(capability);
            else
                glDisable(capability);
        };
        set(GL_BLEND);
        set(GL_CULL_FACE);
        set(GL_POLYGON_OFFSET_FILL);
        set(GL_POLYGON_OFFSET_LINE);
        if (start.on) {
            glEnableClientState(GL_COLOR_ARRAY);
            glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_SRC_COLOR);
            glDepthFunc(GL_LESS);
            glDepthMask(GL_FALSE);
            glCullFace(GL_FRONT_AND_BACK);
            glPolygonMode(GL_FRONT, GL_LINE);
            glPolygonMode(GL_BACK, GL_POINT);
            glPolygonOffset(3.0f, 5.0f);
            glColor4f(0.25f, 0.5f, 0.75f, 0.125f);
            glBindBuffer(GL_ARRAY_BUFFER, otherBuffers[0]);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, otherBuffers[1]);
            glActiveTexture(GL_TEXTURE3);
            glClientActiveTexture(GL_TEXTURE2);
        } else {
            glDisableClientState(GL_COLOR_ARRAY);
            glBlendFunc(GL_ONE, GL_ZERO);
            glDepthMask(GL_TRUE);
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            glPolygonOffset(0.0f, 0.0f);
            glColor4f(1, 1, 1, 1);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            glActiveTexture(GL_TEXTURE0);
            glClientActiveTexture(GL_TEXTURE0);
        }
        EXPECT_EQ(gltest::drainGLErrors(), 0);
        const auto before = gameFaceState();
        int64_t draws = 0;
        log_ += capture([&] { draws = renderer.draw(faces, in); }).out;
        EXPECT_EQ(draws, 4);  // the back wall, and the wall's two stages and fog
        const auto after = gameFaceState();
        for (size_t i = 0; i < before.size() && i < after.size(); ++i)
            EXPECT_EQ(after[i].second, before[i].second) << before[i].first;
        EXPECT_EQ(gltest::drainGLErrors(), 0) << log_;
        restoreLevelDrawState();
        glPopClientAttrib();
        glPopAttrib();
    }
    renderer.release();
    glDeleteBuffers(2, otherBuffers);
}

TEST_F(GameShaderReloadGL, AMaterialWhoseProgramDoesNotBuildIsKeptAsItWas) {
    const std::string back = "textures/test/back { { map textures/test/back.tga } }\n";
    load(back + "textures/test/wall { { map textures/test/base.tga } }");
    if (HasFatalFailure()) return;
    expectDrawn(kBase, "at load");
    const size_t textures = rig_->textures.textures.size();

    // A second stage whose programs do not build, and the first stage's
    // image changed at the same time: the wall keeps its one stage and the
    // old image, whose texture stays alive for it.
    LevelMaterials* maker = rig_->level->levelMaterialMaker();
    ASSERT_NE(maker, nullptr);
    maker->programs().editText = [](GeneratedProgram& text) {
        if (text.fragmentSource.find("stage1") != std::string::npos) text.fragmentSource += "not glsl";
    };
    const Rgb newBase = {20, 200, 100};
    writeImage({"textures/test/base.tga", 2, {{{20, 200, 100, 255}}}, false});
    writeShaders(back + "textures/test/wall { { map textures/test/base.tga } "
                        "{ map textures/test/over.tga blendFunc add } }");
    ReloadCounts counts = reload();
    EXPECT_EQ(counts.reloaded, 1) << log_;
    EXPECT_EQ(counts.failed, 1) << log_;
    EXPECT_NE(log_.find("Game shader program log:"), std::string::npos) << log_;
    EXPECT_NE(log_.find("Level material textures/test/wall kept as it was: a program did not build\n"),
              std::string::npos)
        << log_;
    expectDrawn(kBase, "after the failed reload");
    // The same failure again: counted again, though nothing is compiled.
    counts = reload();
    EXPECT_EQ(counts.failed, 1);
    expectDrawn(kBase, "after the second failed reload");

    // Repaired: the edit shows, and the textures the kept wall held are
    // freed; over.tga is the one texture more.
    maker->programs().editText = nullptr;
    counts = reload();
    EXPECT_EQ(counts.reloaded, 2) << log_;
    EXPECT_EQ(counts.failed, 0) << log_;
    expectDrawn(newBase + kOver, "repaired");
    EXPECT_EQ(rig_->textures.textures.size(), textures + 1);
    EXPECT_EQ(gltest::drainGLErrors(), 0) << log_;
}

// Reloading the same files again and again keeps as many of everything as
// one reload: programs, game materials and their ids, pass materials,
// textures (an image whose file did not change is not decoded again) and
// the game-face phase's table.
TEST_F(GameShaderReloadGL, AHundredReloadsKeepWhatOneReloadKeeps) {
    const std::string back = "textures/test/back { { map textures/test/back.tga } }\n";
    // Two structures of the same images in turn, so that each reload builds
    // other programs.
    const std::string versions[2] = {
        back + "textures/test/wall { { map textures/test/base.tga } { map textures/test/over.tga blendFunc add } "
               "{ map textures/test/white.tga blendFunc filter } }",
        back + "textures/test/wall { { map textures/test/base.tga } { map textures/test/over.tga blendFunc filter } "
               "{ map textures/test/white.tga blendFunc filter rgbGen wave sin 0.5 0.25 0 1 } }"};
    load(versions[0]);
    if (HasFatalFailure()) return;
    drawn(false);
    drawn(true);
    struct Counts {
        size_t programs, games, images, passes, shared, objects, textures, table;
        bool operator==(const Counts& o) const {
            return programs == o.programs && games == o.games && images == o.images && passes == o.passes &&
                   shared == o.shared && objects == o.objects && textures == o.textures && table == o.table;
        }
    };
    const auto counts = [&] {
        const LevelMaterials& maker = *rig_->level->levelMaterialMaker();
        return Counts{maker.programsLinked(), maker.gameMaterials(), maker.imagesKept(),
                      rig_->materials.materials.size(), rig_->materials.sharedPrograms.size(),
                      rig_->materials.shaderObjects.size(), rig_->textures.textures.size(),
                      rig_->level->gameFaceRenderer().tableSize()};
    };
    const auto describe = [](const Counts& c) {
        return "programs " + std::to_string(c.programs) + ", game materials " + std::to_string(c.games) +
               ", images " + std::to_string(c.images) + ", pass materials " + std::to_string(c.passes) +
               ", shared programs " + std::to_string(c.shared) + ", shader objects " + std::to_string(c.objects) +
               ", textures " + std::to_string(c.textures) + ", table " + std::to_string(c.table);
    };
    const Counts atLoad = counts();
    Counts after[2] = {};
    for (int reload = 1; reload <= 100; ++reload) {
        writeShaders(versions[reload % 2]);
        const size_t logBefore = log_.size();
        const ReloadCounts result = this->reload();
        EXPECT_EQ(result.failed, 0) << log_.substr(logBefore);
        EXPECT_EQ(log_.find("Loading Texture", logBefore), std::string::npos)
            << "reload " << reload << ": an image decoded again although its file did not change";
        drawn(false);
        drawn(true);
        if (reload <= 2) {
            after[reload % 2] = counts();
        } else if (!(counts() == after[reload % 2])) {
            ADD_FAILURE() << "reload " << reload << ": " << describe(counts()) << "\nafter reload "
                          << (2 - reload % 2) << ": " << describe(after[reload % 2]);
            break;
        }
    }
    // Back to the files it was loaded from: what they need, no more; the
    // programs of the other structure are gone.
    writeShaders(versions[0]);
    reload();
    drawn(false);
    drawn(true);
    EXPECT_TRUE(counts() == atLoad) << "now: " << describe(counts()) << "\nat load: " << describe(atLoad);
    EXPECT_EQ(gltest::drainGLErrors(), 0) << log_;
}

TEST_F(GameShaderReloadGL, SpritesAndFogVolumesFollowTheReloadedShaders) {
    const std::string base = "{ map textures/test/base.tga } }";
    const std::string twoStages =
        "textures/test/wall { { map textures/test/base.tga } { map textures/test/over.tga blendFunc filter } }\n";
    const std::string back = "textures/test/back { { map textures/test/back.tga } }\n";
    Layout flipped;
    flipped.flipped = true;
    Layout fogged;
    fogged.fogged = true;
    const float fog = (kWallX - kFogFrom) / kFogDistance;
    const Rgb clear = kBase * kOver;
    const struct {
        const char* what;
        std::string before, after;
        Layout layout;
        Rgb was, now;
    } cases[] = {
        // Without its sprite quads the wall's vertices collapse and it is gone.
        {"autosprite added", back + "textures/test/wall { " + base, back + "textures/test/wall { deformVertexes autosprite " + base,
         flipped, kBack, kBase},
        {"autosprite2 added", back + "textures/test/wall { " + base,
         back + "textures/test/wall { deformVertexes autosprite2 " + base, flipped, kBack, kBase},
        {"fog colour and distance edited", back + twoStages + "textures/test/fog { fogParms ( 0 0 1 ) 200 }",
         back + twoStages + "textures/test/fog { fogParms ( 1 0 0 ) 400 }", fogged,
         clear * (1 - fog) + Rgb{0, 0, 255} * fog, clear * (1 - fog / 2) + Rgb{255, 0, 0} * (fog / 2)},
        {"fogParms given to a shader that had none", back + twoStages + "textures/test/fog { surfaceparm fog }",
         back + twoStages + "textures/test/fog { fogParms ( 0 0 1 ) 200 }", fogged, clear,
         clear * (1 - fog) + Rgb{0, 0, 255} * fog},
        {"fogParms taken away", back + twoStages + "textures/test/fog { fogParms ( 0 0 1 ) 200 }",
         back + twoStages + "textures/test/fog { surfaceparm fog }", fogged,
         clear * (1 - fog) + Rgb{0, 0, 255} * fog, clear},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        load(c.before, c.layout);
        if (HasFatalFailure()) return;
        expectDrawn(c.was, "before");
        writeShaders(c.after);
        const ReloadCounts counts = reload();
        EXPECT_EQ(counts.reloaded, 2) << log_;  // the wall and the back wall
        EXPECT_EQ(counts.failed, 0) << log_;
        expectDrawn(c.now, "after the reload");
        EXPECT_EQ(gltest::drainGLErrors(), 0) << log_;
    }
}

TEST_F(GameShaderReloadGL, SkyImagesAreWatchedFromTheStartAndFollowed) {
    load("textures/test/back { { map textures/test/back.tga } }\n"
         "textures/test/wall { surfaceparm sky skyParms env/test - - }");
    if (HasFatalFailure()) return;
    const char* const sides[] = {"env/test_rt.tga", "env/test_lf.tga", "env/test_bk.tga",
                                 "env/test_ft.tga", "env/test_up.tga", "env/test_dn.tga"};
    const auto expectWatched = [&](const char* when) {
        const std::vector<std::string> files = rig_->level->levelMaterialSources();
        for (const char* side : sides)
            EXPECT_NE(std::find(files.begin(), files.end(), side), files.end()) << when << ": " << side;
    };
    // Before the sky is ever drawn, when --watch makes its list.
    expectWatched("at load");
    expectDrawn(kSkyFt, "at load");
    writeImage({"env/test_ft.tga", 2, {{{30, 220, 60, 255}}}, false});
    const ReloadCounts counts = reload();
    EXPECT_EQ(counts.reloaded, 2) << log_;
    EXPECT_EQ(counts.failed, 0) << log_;
    expectDrawn({30, 220, 60}, "after the reload");
    expectWatched("after the reload");
    EXPECT_EQ(gltest::drainGLErrors(), 0) << log_;
}

}  // namespace
