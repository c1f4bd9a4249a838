#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bsp/bsplevel.h"
#include "bsp/bspwriter.h"
#include "bsp/leveldrawstate.h"
#include "capture.h"
#include "client/fixedglstate.h"
#include "fixturelevel.h"
#include "gltestcontext.h"
#include "levelrig.h"
#include "renderer/material.h"
#include "scratchworkingdir.h"
#include "system/errorbox.h"

namespace {

// Beside the "lit" material, which shows a face's brightened lightmap colour
// exactly: "project", which draws only the half of the screen that its pass
// index manip_x names, so each pass leaves its own mark.
const char* const kFiles[][2] = {
    {"data/scripts/project.xml",
     "<material name='project' light='false' transparent='false'><shader>"
     "<vertex source='shaders/lit.vert'/><fragment source='shaders/project.frag'/></shader></material>"},
    {"shaders/project.frag",
     "#version 110\nuniform sampler2D lightmap;\nuniform int manip_x;\n"
     "void main() {\n"
     "  if (int(gl_FragCoord.x) / 400 != manip_x) discard;\n"
     "  gl_FragColor = vec4(texture2D(lightmap, gl_TexCoord[1].st).rgb, 1.0);\n}\n"},
};

using Rgb = std::array<int, 3>;
const Rgb kClear = {26, 51, 77};  // glClearColor(0.1, 0.2, 0.3)

// One leaf of cluster 0 holding every face, no tree: every leaf is drawn.
void oneLeafForAllFaces(BspWriter& w) {
    BspLeaf leaf = {};
    leaf.numLeafFaces = static_cast<int32_t>(w.faces.size());
    w.leafs = {leaf};
    w.leaffaces.clear();
    for (int32_t f = 0; f < leaf.numLeafFaces; ++f) w.leaffaces.push_back(f);
}

ErrorBoxHandler g_previousHandler = nullptr;
std::vector<std::string> g_boxes;
void captureBox(const char* text) { g_boxes.push_back(text); }

class LevelGL : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL();
        scratch_ = std::make_unique<ScratchWorkingDir>("trv-level");
        ASSERT_TRUE(scratch_->made());
        writeTextFiles(scratch_->path(), kLitMaterialFiles);
        writeTextFiles(scratch_->path(), kFiles);
        rig_ = std::make_unique<LevelRig>();
        g_boxes.clear();
        g_previousHandler = setErrorBoxHandler(captureBox);
    }

    void TearDown() override {
        if (!rig_) return;
        setErrorBoxHandler(g_previousHandler);
        rig_.reset();
    }

    bool loadLevel(const BspWriter& writer) {
        EXPECT_TRUE(writer.writeFile("level.bsp"));
        return rig_->level->load("level.bsp");
    }

    // The viewer's fixed state, projection and base matrix, then the camera.
    void drawFrom(const Vec3& eye, Vec3 viewPoint) {
        rig_->live.camera = Matrix4();
        rig_->live.camera.col[3] = Vec4(eye.x, eye.y, eye.z, 1);
        glViewport(0, 0, 800, 600);
        setFixedGLState();
        glMultMatrixf(rigidInverse(rig_->live.camera).data());
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        rig_->level->render(viewPoint);
        glFinish();
    }
    void drawFrom(const Vec3& eye) { drawFrom(eye, eye); }

    // The colour at a world point, through the matrices of the last frame.
    Rgb colourAt(float x, float y, float z) {
        GLdouble model[16], projection[16], sx, sy, sz;
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        gluProject(x, y, z, model, projection, viewport, &sx, &sy, &sz);
        return pixel(static_cast<int>(sx), static_cast<int>(sy));
    }
    Rgb pixel(int x, int y) {
        const std::array<uint8_t, 4> p = gltest::readPixel(x, y);
        return {p[0], p[1], p[2]};
    }

    std::unique_ptr<ScratchWorkingDir> scratch_;  // made first, removed last
    std::unique_ptr<LevelRig> rig_;
};

// Colours are compared with room for a 16-bit colour buffer.
void expectColour(const Rgb& actual, const Rgb& expected, const std::string& what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], expected[c], 8) << what << ", channel " << c;
}

TEST_F(LevelGL, MissingFileShowsTheBoxOnceAndPrintsNothing) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(rig_->level->load("data/maps/none.bsp"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Could not find BSP file!"});
    drawFrom({0, 0, 0});
    EXPECT_EQ(rig_->level->lastFrame.passes, 0);
    expectColour(pixel(400, 300), kClear, "never loaded");
}

namespace fs = std::filesystem;

TEST_F(LevelGL, OnlyARegularFileIsReadAndAReadErrorRefusesTheLevel) {
    ASSERT_EQ(mkfifo("fifo.bsp", 0600), 0);
    ASSERT_TRUE(fs::create_directory("folder.bsp"));
    // A FIFO without a writer would block the load for ever; a directory
    // would read as an empty level with a message per lump.
    for (const char* path : {"fifo.bsp", "folder.bsp"}) {
        g_boxes.clear();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(rig_->level->load(path)) << path;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << path;
        EXPECT_EQ(g_boxes, std::vector<std::string>{"Could not find BSP file!"}) << path;
    }
    // A regular file whose reading fails at once (this process's memory at
    // address 0): one line, no box, nothing loaded.
    g_boxes.clear();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(rig_->level->load("/proc/self/mem"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "BSP file /proc/self/mem: read error (Input/output error)\n");
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_TRUE(rig_->level->data.faces.records.empty());
}

TEST_F(LevelGL, LoadPrintsItsStepsAndGivesEveryMaterialTheLightmap) {
    BspWriter w;
    w.entities = "{ \"classname\" \"worldspawn\" }";
    w.textures = {BspWriter::makeTexture("textures/base/lit"), BspWriter::makeTexture("noshader"),
                  BspWriter::makeTexture("textures/base/missing")};
    w.lightmaps = {solidLightmap(1, 2, 3), solidLightmap(4, 5, 6)};
    addQuadAtX(w, 100, -10, 10, -10, 10, 0, 1);
    oneLeafForAllFaces(w);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(loadLevel(w));
    const std::string out = testing::internal::GetCapturedStdout();

    const char* const steps[] = {
        "IBSP version46\n",
        "{ \"classname\" \"worldspawn\" }\n",
        "2 Lightmaps, 3 Textures Loaded\n",
        "TextureManager: Creating Empty Default Texture level.bsp:lightmap:0, ID:",
        "TextureManager: Creating Empty Default Texture level.bsp:lightmap:1, ID:",
        "BSP Texture: textures/base/lit\n",
        "Loading Material data/scripts/lit.xml\n",
        "BSP Texture: noshader\n",
        "BSP Texture: textures/base/missing\n",
        "Loading Material data/scripts/missing.xml\n",
        "level.bsp loaded, 1 faces\n",
    };
    size_t at = 0;
    for (const char* step : steps) {
        const size_t found = out.find(step, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << "\nin:\n" << out;
        at = found + 1;
    }
    // "noshader" loads nothing; the one face has a lightmap, so no white one.
    EXPECT_EQ(out.find("data/scripts/noshader"), std::string::npos);
    EXPECT_EQ(out.find(":lightmap:white"), std::string::npos);

    ASSERT_EQ(rig_->level->textureMaterials.size(), 3u);
    EXPECT_EQ(rig_->level->textureMaterials[1], nullptr);
    EXPECT_EQ(rig_->level->lightmapTextures.size(), 2u);
    EXPECT_EQ(rig_->level->drawnFacesWords, 1);
    for (int i : {0, 2}) {
        const Material* m = rig_->level->textureMaterials[i];
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->textures.back(), rig_->level->materialStore().lightmapSlot.get()) << i;
    }
    // The unreadable script's default material is the level's, not the manager's.
    EXPECT_EQ(rig_->materials.materials, std::list<Material*>{rig_->level->textureMaterials[0]});
    const auto& owned = rig_->level->materialStore().ownedMaterials;
    ASSERT_EQ(owned.size(), 1u);
    EXPECT_EQ(owned[0].get(), rig_->level->textureMaterials[2]);
}

TEST_F(LevelGL, LightmapColoursShowWhereTheFacesAreAndNowhereElse) {
    BspWriter w;
    w.textures = {BspWriter::makeTexture("textures/base/lit")};
    w.lightmaps = {solidLightmap(100, 50, 0)};
    addQuadAtX(w, 100, -60, -10, -25, 25, 0, 0);   // left of the view centre
    addQuadAtX(w, 100, 10, 60, -25, 25, 0, -1);    // right: no lightmap, white
    oneLeafForAllFaces(w);
    ASSERT_TRUE(loadLevel(w));
    ASSERT_NE(rig_->level->whiteLightmap, nullptr);

    drawFrom({0, 0, 0});
    EXPECT_EQ(rig_->level->lastFrame.faces, 2);
    EXPECT_EQ(rig_->level->lastFrame.triangles, 4);
    expectColour(colourAt(100, -35, 0), {250, 125, 0}, "brightened lightmap");
    expectColour(colourAt(100, 35, 0), {255, 255, 255}, "white lightmap");
    expectColour(colourAt(100, 0, 0), kClear, "between the faces");
    expectColour(colourAt(100, -35, 40), kClear, "above the faces");
    expectColour(pixel(5, 5), kClear, "corner");

    // Wireframe keeps the edges and empties the inside (off the diagonal).
    rig_->live.wireframe = true;
    drawFrom({0, 0, 0});
    expectColour(colourAt(100, -50, 15), kClear, "wireframe inside");
    // Seen from behind, back faces are culled.
    rig_->live.wireframe = false;
    drawFrom({200, 0, 0});
    expectColour(pixel(400, 300), kClear, "behind");
}

TEST_F(LevelGL, FlyingIntoTheSecondRoomDrawsItsFaces) {
    // Two rooms split at x = 200, each seeing only itself. Room A's face is
    // at x = 100, left; room B's at x = 400, right, where room A could see it
    // if it were drawn.
    BspWriter w;
    w.textures = {BspWriter::makeTexture("textures/base/lit")};
    w.lightmaps = {solidLightmap(102, 0, 0), solidLightmap(0, 102, 0)};
    addQuadAtX(w, 100, -60, -10, -25, 25, 0, 0);  // red
    addQuadAtX(w, 400, 10, 200, -60, 60, 0, 1);   // green
    splitIntoTwoRooms(w, 1);
    ASSERT_TRUE(loadLevel(w));

    for (float x : {0.0f, 150.0f, 199.0f, 201.0f, 300.0f}) {
        drawFrom({x, 0, 0});
        const bool inB = x > 200;
        expectColour(colourAt(400, 40, 0), inB ? Rgb{0, 255, 0} : kClear, "room B from x " + std::to_string(x));
        if (x < 100) expectColour(colourAt(100, -35, 0), {255, 0, 0}, "room A from x " + std::to_string(x));
    }
}

TEST_F(LevelGL, ProjectFacesAreDrawnOncePerPassWithTheirIndices) {
    BspWriter w;
    w.textures = {BspWriter::makeTexture("textures/fx/project")};
    w.lightmaps = {solidLightmap(0, 0, 102)};
    addQuadAtX(w, 100, -60, 60, -25, 25, 0, 0);
    oneLeafForAllFaces(w);
    ASSERT_TRUE(loadLevel(w));

    const struct {
        int32_t divisions;
        bool left, right;
        int32_t passes, manipX, manipY;
    } cases[] = {{0, false, false, 0, 0, 5}, {1, true, false, 1, 1, 1}, {2, true, true, 4, 2, 2}};
    for (const auto& c : cases) {
        rig_->live.divisions = c.divisions;
        rig_->live.manipX = 5;
        rig_->live.manipY = 5;
        drawFrom({0, 0, 0});
        const std::string what = "divisions " + std::to_string(c.divisions);
        expectColour(colourAt(100, -30, 0), c.left ? Rgb{0, 0, 255} : kClear, what + ", left half");
        expectColour(colourAt(100, 30, 0), c.right ? Rgb{0, 0, 255} : kClear, what + ", right half");
        EXPECT_EQ(rig_->level->lastFrame.passes, c.passes) << what;
        EXPECT_EQ(rig_->live.manipX, c.manipX) << what;
        EXPECT_EQ(rig_->live.manipY, c.manipY) << what;
    }
}

TEST_F(LevelGL, ManyPassesAreDrawnInChunksOfBoundedMemory) {
    BspWriter w;
    w.textures = {BspWriter::makeTexture("textures/fx/project"), BspWriter::makeTexture("textures/a/lit")};
    w.lightmaps = {solidLightmap(0, 0, 102), solidLightmap(102, 0, 0)};
    addQuadAtX(w, 100, -60, 60, -25, 25, 0, 0);
    addQuadAtX(w, 100, -20, 20, 30, 50, 1, 1);
    oneLeafForAllFaces(w);
    ASSERT_TRUE(loadLevel(w));

    // 33 x 33 passes of the "project" face, each with its own manip_x and
    // manip_y, drawn by a batched renderer that flushes every 64 passes:
    // the frame is that of the straightforward path.
    rig_->live.divisions = 33;
    rig_->level->options.drawPath = LevelDrawPath::Reference;
    drawFrom({0, 0, 0});
    std::vector<uint8_t> reference(800 * 600 * 4), chunked(800 * 600 * 4);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, reference.data());
    EXPECT_EQ(rig_->level->lastFrame.passes, 1090);
    expectColour(colourAt(100, 30, 0), {0, 0, 255}, "the project face's first passes");
    expectColour(colourAt(100, 0, 40), {255, 0, 0}, "the face after it");

    BatchedRenderer renderer(64);
    ASSERT_TRUE(renderer.upload(rig_->level->data, rig_->level->patches));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    rig_->level->schedulePasses({0, 0, 0});
    setLevelDrawState(false);
    renderer.draw(rig_->level->schedule, rig_->level->batchedDrawInputs());
    restoreLevelDrawState();
    glFinish();
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, chunked.data());
    EXPECT_TRUE(reference == chunked);
    // The scratch holds one flush's passes, not the frame's: a few vectors
    // of at most one entry (or one triangle) per pass of the flush, together
    // less than the frame's passes.
    EXPECT_LE(renderer.scratchCapacity(), 16u * 64u);
    renderer.release();
}

TEST_F(LevelGL, DamagedLevelsLoadReportAndRenderSafely) {
    const auto valid = [] {
        BspWriter w;
        w.entities = "{ }";
        w.textures = {BspWriter::makeTexture("textures/base/lit")};
        w.lightmaps = {solidLightmap(100, 50, 0)};
        addQuadAtX(w, 100, -60, -10, -25, 25, 0, 0);
        addQuadAtX(w, 100, 10, 60, -25, 25, 0, 0);
        w.planes = {{{1, 0, 0}, 200}};
        w.nodes = {{0, -2, -1, {0, 0, 0}, {0, 0, 0}}};
        BspLeaf a = {};
        a.numLeafFaces = 2;
        w.leafs = {a, a};
        w.leaffaces = {0, 1};
        w.visHeader = {1, 1};
        w.visBits = {1};
        return w;
    };
    // The lines a sound load does not print (texture lines differ by GL
    // names), one after the other.
    const auto reportOf = [](const std::string& out, const std::string& sound) {
        std::string report;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (line.find("ID:") == std::string::npos && sound.find(line + "\n") == std::string::npos)
                report += line + "\n";
        return report;
    };
    using File = std::vector<uint8_t>;
    const struct {
        const char* what;
        void (*records)(BspWriter&);  // damage before writing, or
        void (*file)(File&);          // damage to the written bytes
        const char* report;           // exactly what the load must print of it
    } cases[] = {
        {"truncated", nullptr, [](File& f) { f.resize(f.size() / 2); },
         "BSP lump Visdata: bytes 50136 to 50145 lie past the end of the file (25072 bytes); read as empty\n"
         "BSP lump Lightmaps: bytes 984 to 50136 lie past the end of the file (25072 bytes); read as empty\n"
         "2 faces with lightmap indices beyond the lightmaps set to -1\n"
         "No visibility data: every leaf is drawn\n"
         "0 Lightmaps, 1 Textures Loaded\n"},
        {"header only", nullptr, [](File& f) { f.resize(6); },
         "BSP lump Vertexes: the file (6 bytes) ends before its directory entry; read as empty\n"
         "BSP lump Faces: the file (6 bytes) ends before its directory entry; read as empty\n"
         "BSP lump Meshverts: the file (6 bytes) ends before its directory entry; read as empty\n"
         "BSP lump Nodes: the file (6 bytes) ends before its directory entry; read as empty\n"
         "BSP lump Leafs: the file (6 bytes) ends before its directory entry; read as empty\n"
         "BSP lump Planes: the file (6 bytes) ends before its directory entry; read as empty\n"
         "BSP lump Visdata: the file (6 bytes) ends before its directory entry; read as empty\n"
         "BSP lump Leaffaces: the file (6 bytes) ends before its directory entry; read as empty\n"
         "BSP lump Textures: the file (6 bytes) ends before its directory entry; read as empty\n"
         "BSP lump Lightmaps: the file (6 bytes) ends before its directory entry; read as empty\n"
         "BSP lump Entities: the file (6 bytes) ends before its directory entry; read as empty\n"
         "0 Lightmaps, 0 Textures Loaded\n"
         "level.bsp loaded, 0 faces\n"},
        {"faces beyond the file", nullptr,
         [](File& f) { BspWriter::setDirectoryEntry(f, LUMP_FACES, 1 << 30, 208); },
         "BSP lump Faces: bytes 1073741824 to 1073742032 lie past the end of the file (50145 bytes); read as empty\n"
         "2 leaf face entries naming no face removed\n"
         "level.bsp loaded, 0 faces\n"},
        {"negative vertex lump", nullptr, [](File& f) { BspWriter::setDirectoryEntry(f, LUMP_VERTEXES, -8, 44); },
         "BSP lump Vertexes: negative offset or length (-8, 44); read as empty\n"
         "2 faces with bad vertex ranges skipped\n"},
        {"vis header past lump", nullptr, [](File& f) { BspWriter::setDirectoryEntry(f, LUMP_VISDATA, 8, 4); },
         "BSP lump Visdata: 4 bytes, shorter than its 8-byte header; no visibility vectors\n"
         "No visibility data: every leaf is drawn\n"},
        {"leafface index", [](BspWriter& w) { w.leaffaces[1] = 999; }, nullptr,
         "1 leaf face entries naming no face removed\n"},
        {"leaf range", [](BspWriter& w) { w.leafs[0].numLeafFaces = 1 << 30; }, nullptr,
         "1 leaves with bad face ranges emptied\n"},
        {"vertex range", [](BspWriter& w) { w.faces[0].firstVertex = 1 << 30; }, nullptr,
         "1 faces with bad vertex ranges skipped\n"},
        {"meshvert value", [](BspWriter& w) { w.meshverts[2] = -70000; }, nullptr,
         "1 faces with meshverts outside their vertices skipped\n"},
        {"texture index", [](BspWriter& w) { w.faces[1].texture = 7; }, nullptr,
         "1 faces with texture indices outside the textures skipped\n"},
        {"lightmap index", [](BspWriter& w) { w.faces[0].lightmap = 9; }, nullptr,
         "1 faces with lightmap indices beyond the lightmaps set to -1\n"},
        {"node child", [](BspWriter& w) { w.nodes[0].front = 40; }, nullptr,
         "1 node children naming no later node or leaf pointed at leaf 0\n"},
        {"node plane", [](BspWriter& w) { w.nodes[0].plane = -3; }, nullptr,
         "1 nodes with plane indices outside the planes set to plane 0\n"},
        {"cluster", [](BspWriter& w) { w.leafs[1].cluster = 12; }, nullptr,
         "1 leaves with clusters the visibility data does not cover set to -1\n"},
    };
    bool soundLoaded = false;
    const std::string sound = capture([&] { soundLoaded = loadLevel(valid()); }).out;
    ASSERT_TRUE(soundLoaded);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BspWriter w = valid();
        if (c.records) c.records(w);
        File bytes = w.build();
        if (c.file) c.file(bytes);
        {
            std::ofstream out("level.bsp", std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        rig_->level = std::make_unique<BspLevel>(&rig_->textures, &rig_->materials, LevelDrawSettings());
        bool loaded = false;
        const std::string out = capture([&] { loaded = rig_->level->load("level.bsp"); }).out;
        EXPECT_TRUE(loaded);
        EXPECT_NE(out.find("level.bsp loaded, "), std::string::npos);
        EXPECT_EQ(reportOf(out, sound), c.report) << out;
        gltest::drainGLErrors();
        for (float x : {0.0f, 200.0f, 300.0f}) drawFrom({x, 0, 0});
        EXPECT_EQ(gltest::drainGLErrors(), 0);
    }
}

}  // namespace

// A material reloaded in place draws with its new program on both paths:
// nothing the renderers derived from the old program (uniform locations, the
// program handle) survives, and the level's lightmap sampler is carried over.
TEST_F(LevelGL, ReloadedMaterialsDrawWithTheirNewProgramAndKeepTheLightmap) {
    BspWriter w;
    w.textures = {BspWriter::makeTexture("textures/base/lit")};
    w.lightmaps = {solidLightmap(100, 50, 0)};
    addQuadAtX(w, 100, -60, 60, -25, 25, 0, 0);
    oneLeafForAllFaces(w);
    ASSERT_TRUE(loadLevel(w));
    Material* material = rig_->level->textureMaterials[0];

    const char* const changed[][2] = {
        {"data/scripts/lit.xml",
         "<material name='lit' light='false' transparent='true'><shader>"
         "<vertex source='shaders/lit.vert'/><fragment source='shaders/lit.frag'/></shader></material>"},
        {"shaders/lit.frag",
         "#version 110\nuniform float refraction;\nuniform sampler2D lightmap;\n"
         "void main() {\n"
         "  gl_FragColor = vec4(refraction * 0.5, texture2D(lightmap, gl_TexCoord[1].st).r, 1.0, 1.0);\n}\n"},
    };
    for (LevelDrawPath path : {LevelDrawPath::Batched, LevelDrawPath::Reference}) {
        SCOPED_TRACE(path == LevelDrawPath::Batched ? "batched" : "reference");
        rig_->level->options.drawPath = path;
        writeTextFiles(scratch_->path(), kLitMaterialFiles);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        rig_->materials.reloadMaterials();
        rig_->level->refreshMaterialFacts();
        drawFrom({0, 0, 0});
        const Rgb before = colourAt(100, 0, 0);
        EXPECT_EQ(rig_->level->faceFacts[0] & FACE_TRANSPARENT, 0);

        writeTextFiles(scratch_->path(), changed);
        const MaterialManager::ReloadCounts counts = rig_->materials.reloadMaterials();
        rig_->level->refreshMaterialFacts();
        drawFrom({0, 0, 0});
        const Rgb after = colourAt(100, 0, 0);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();

        EXPECT_EQ(counts.reloaded, 1);
        EXPECT_EQ(rig_->level->textureMaterials[0], material);
        expectColour(before, {250, 125, 0}, "before the reload");
        // Red from a uniform the old program did not read ("refraction" is
        // 1): it only arrives when the uniforms are resolved anew.
        expectColour(after, {128, 250, 255}, "after the reload");
        EXPECT_NE(rig_->level->faceFacts[0] & FACE_TRANSPARENT, 0);
    }
}

// Brush entities: models 1.. of the Models lump, whose faces no leaf lists,
// drawn where their entities stand on the level's clock. Each model is one
// quad of its own lightmap colour; where each should show is worked out by
// hand from the entity's keys.
TEST_F(LevelGL, BrushEntitiesStandAndMoveWhereTheirEntitiesSay) {
    BspWriter w;
    w.textures = {BspWriter::makeTexture("textures/base/lit")};
    w.lightmaps = {solidLightmap(0, 0, 0),   solidLightmap(40, 0, 0),  solidLightmap(0, 40, 0),
                   solidLightmap(0, 0, 40),  solidLightmap(40, 40, 0), solidLightmap(0, 40, 40),
                   solidLightmap(40, 0, 40)};
    addQuadAtX(w, -100, -10, 10, -10, 10, 0, 0);  // the world: behind the camera
    oneLeafForAllFaces(w);
    addQuadAtX(w, 100, -60, -40, -5, 5, 0, 1);    // *1 door: where built
    addQuadAtX(w, 100, -10, 10, 30, 50, 0, 2);    // *2 platform: 40 lower
    addQuadAtX(w, 0, 0, 20, -5, 5, 0, 3);         // *3 rotating about X around 100 30 0
    addQuadAtX(w, 100, -30, -10, -45, -35, 0, 4); // *4 bobbing along Z
    addQuadAtX(w, 100, 40, 60, -10, 0, 0, 5);     // *5 train: to its corner, 30 lower
    addQuadAtX(w, 100, -80, -70, 20, 30, 0, 6);   // *6 bobbing with a speed of nan: at rest
    w.models.resize(7);
    for (int32_t m = 0; m < 7; ++m) {
        w.models[m] = {};
        w.models[m].firstFace = m;
        w.models[m].numFaces = 1;
    }
    w.models[2].mins[2] = 30;
    w.models[2].maxs[2] = 50;
    w.entities =
        "{ \"classname\" \"worldspawn\" }\n"
        "{ \"classname\" \"func_door\" \"model\" \"*1\" }\n"
        "{ \"classname\" \"func_plat\" \"model\" \"*2\" \"height\" \"40\" }\n"
        "{ \"classname\" \"func_rotating\" \"model\" \"*3\" \"origin\" \"100 30 0\" \"spawnflags\" \"4\" "
        "\"speed\" \"90\" }\n"
        "{ \"classname\" \"func_bobbing\" \"model\" \"*4\" \"height\" \"10\" \"speed\" \"4\" }\n"
        "{ \"classname\" \"func_train\" \"model\" \"*5\" \"target\" \"c1\" }\n"
        "{ \"classname\" \"path_corner\" \"targetname\" \"c1\" \"origin\" \"0 0 -30\" }\n"
        "{ \"classname\" \"func_static\" \"model\" \"*99\" }\n"
        "{ \"classname\" \"func_door\" \"model\" \"*1\" }\n"
        "{ \"classname\" \"func_bobbing\" \"model\" \"*6\" \"speed\" \"nan\" }\n";

    // Without the option the level is drawn as it always was: no brush
    // entity, no line.
    std::string output = capture([&] { ASSERT_TRUE(loadLevel(w)); }).out;
    EXPECT_EQ(output.find("Brush entit"), std::string::npos) << output;
    drawFrom({0, 0, 0});
    expectColour(colourAt(100, -50, 0), kClear, "door, not drawn");

    rig_->level = std::make_unique<BspLevel>(&rig_->textures, &rig_->materials, rig_->live.drawSettings());
    rig_->level->options.brushEntities = true;
    rig_->level->options.shaderTime = &rig_->live.time;
    output = capture([&] { ASSERT_TRUE(loadLevel(w)); }).out;
    for (const char* line :
         {"Brush entity func_static: model *99 is not in the level; skipped\n",
          "Brush entity func_door: model *1 is drawn already; skipped\n",
          "Brush entity func_bobbing (model *6): a number it moves by cannot be used; drawn at rest\n",
          "Brush entities: 6 drawn (1 doors, 1 platforms, 2 moving)\n"})
        EXPECT_NE(output.find(line), std::string::npos) << line << " in:\n" << output;

    const Rgb red = {100, 0, 0}, green = {0, 100, 0}, blue = {0, 0, 100}, yellow = {100, 100, 0},
              cyan = {0, 100, 100}, magenta = {100, 0, 100};
    rig_->live.time = 0;
    drawFrom({0, 0, 0});
    expectColour(colourAt(100, -50, 0), red, "door where built");
    expectColour(colourAt(100, 0, 0), green, "platform at its lower place");
    expectColour(colourAt(100, 0, 40), kClear, "platform's built place");
    expectColour(colourAt(100, 40, 0), blue, "rotating, at its origin, unturned");
    expectColour(colourAt(100, -20, -40), yellow, "bobbing at phase 0");
    expectColour(colourAt(100, 50, -35), cyan, "train at its corner");
    expectColour(colourAt(100, 50, -5), kClear, "train's built place");
    expectColour(colourAt(100, -75, 25), magenta, "unusable mover at rest");

    // One second on: a quarter turn about X, a quarter of a bobbing cycle
    // (10 up); what stands still stays.
    rig_->live.time = 1;
    drawFrom({0, 0, 0});
    expectColour(colourAt(100, 30, 15), blue, "rotating, turned 90 degrees");
    expectColour(colourAt(100, 45, 0), kClear, "rotating, where it was");
    expectColour(colourAt(100, -20, -30), yellow, "bobbing, 10 up");
    expectColour(colourAt(100, -20, -42), kClear, "bobbing, where it was");
    expectColour(colourAt(100, -50, 0), red, "door still");
    expectColour(colourAt(100, -75, 25), magenta, "unusable mover still at rest");
    EXPECT_EQ(rig_->level->lastFrame.faces, 7);  // the world's face and the six models'
}

// A brush entity is drawn only where the level's visibility lets its box be
// seen: a door in the second of two rooms that see only themselves is left
// out from the first, as that room's faces are, and drawn from inside.
TEST_F(LevelGL, BrushEntitiesInClustersTheViewCannotSeeAreLeftOut) {
    BspWriter w;
    w.textures = {BspWriter::makeTexture("textures/base/lit")};
    w.lightmaps = {solidLightmap(102, 0, 0), solidLightmap(0, 102, 0)};
    addQuadAtX(w, 100, -60, -10, -25, 25, 0, 0);  // room A, the world
    splitIntoTwoRooms(w, 1);
    addQuadAtX(w, 400, 10, 200, -60, 60, 0, 1);  // *1, a door in room B
    w.models.resize(2);
    w.models[0] = {};
    w.models[0].numFaces = 1;
    w.models[1] = {{400, 10, -60}, {400, 200, 60}, 1, 1, 0, 0};
    w.entities = "{ \"classname\" \"worldspawn\" }{ \"classname\" \"func_door\" \"model\" \"*1\" }";
    rig_->level->options.brushEntities = true;
    capture([&] { ASSERT_TRUE(loadLevel(w)); });

    for (float x : {0.0f, 199.0f, 201.0f, 300.0f}) {
        drawFrom({x, 0, 0});
        const bool inB = x > 200;
        expectColour(colourAt(400, 40, 0), inB ? Rgb{0, 255, 0} : kClear, "the door from x " + std::to_string(x));
    }
}
