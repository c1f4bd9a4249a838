// Reloading materials in place on a real context: a rebuilt material replaces
// the old one only when everything in it came out, pointers to it stay valid,
// code-added bindings survive, and nothing GL or heap leaks across reloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bsp/livevalues.h"
#include "capture.h"
#include "gltestcontext.h"
#include "renderer/gamematerial.h"
#include "renderer/glsl.h"
#include "renderer/levelmaterials.h"
#include "renderer/material.h"
#include "renderer/materialmanager.h"
#include "renderer/texturemanager.h"
#include "scratchdir.h"
#include "system/vfs.h"
#include "testimages.h"

namespace {

const char* const kVertex =
    "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = gl_Vertex; }\n";

std::string fragmentOfColour(const std::string& rgb) {
    return "uniform sampler2D base;\nuniform float refraction;\n"
           "void main() { gl_FragColor = vec4(" + rgb + ", 1.0) * texture2D(base, gl_TexCoord[0].xy); }\n";
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// GL objects alive, found by asking GL about every name up to a bound far
// above what these tests create.
struct LiveGLObjects {
    int programs = 0;
    int shaders = 0;
    int textures = 0;
    bool operator==(const LiveGLObjects& o) const {
        return programs == o.programs && shaders == o.shaders && textures == o.textures;
    }
};

LiveGLObjects countLiveGLObjects() {
    LiveGLObjects live;
    for (GLuint name = 1; name < 4000; ++name) {
        if (glIsProgram(name)) ++live.programs;
        if (glIsShader(name)) ++live.shaders;
        if (glIsTexture(name)) ++live.textures;
    }
    return live;
}

class MaterialReloadTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL();
        capture([&] {
            initGLSL();
            textures_.init();
        });
        manager_ = new MaterialManager(&textures_, live_.uniformSources());
        capture([&] { manager_->init(); });
        dir_.write("white.png", encodeImage(ImageFormat::Png, 2, 2, 3, std::vector<unsigned char>(12, 255)));
        dir_.write("shader.vert", kVertex);
        dir_.write("shader.frag", fragmentOfColour("1.0, 0.0, 0.0"));
        script_ = dir_.write("material.xml", scriptText("white.png"));
        Output out = capture([&] { material_ = manager_->loadMaterial(script_).material; });
        ASSERT_EQ(manager_->materials.size(), 1u) << out.out;
        gltest::drainGLErrors();
    }

    void TearDown() override {
        capture([&] {
            if (manager_) manager_->destroy();
            textures_.shutdown();
        });
        delete manager_;
        delete slot_;
    }

    std::string scriptText(const std::string& image) {
        return "<material name='reloaded' light='false' transparent='false'>\n"
               "  <texture source='external' name='lightmap'/>\n"
               "  <texture source='" + dir_.path(image) + "' name='base'/>\n"
               "  <shader><vertex source='" + dir_.path("shader.vert") + "'/>"
               "<fragment source='" + dir_.path("shader.frag") + "'/></shader>\n"
               "</material>\n";
    }

    bool reload() {
        bool ok = false;
        output_ = capture([&] { ok = manager_->reloadMaterial(material_); });
        return ok;
    }

    // Draws the material over the whole viewport and reads the centre.
    std::array<uint8_t, 4> drawn() {
        glViewport(0, 0, 800, 600);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        capture([&] {
            material_->bind();
            glBegin(GL_QUADS);
            glTexCoord2f(0, 0); glVertex2f(-1, -1);
            glTexCoord2f(1, 0); glVertex2f(1, -1);
            glTexCoord2f(1, 1); glVertex2f(1, 1);
            glTexCoord2f(0, 1); glVertex2f(-1, 1);
            glEnd();
            material_->unbind();
        });
        return gltest::readPixel(400, 300);
    }

    LiveValues live_;
    TextureManager textures_;
    MaterialManager* manager_ = nullptr;
    Material* material_ = nullptr;
    Texture* slot_ = nullptr;
    ScratchDir dir_;
    std::string script_;
    Output output_;
};

TEST_F(MaterialReloadTest, AChangedShaderIsSwappedIntoTheSameMaterial) {
    // The level adds its lightmap slot after loading; it must survive.
    slot_ = new Texture;
    material_->addTexture(slot_, "lightmap");
    EXPECT_EQ(drawn()[0], 255);
    const glShader* before = material_->program;
    const Texture* textureBefore = material_->textures.front();

    // Green from a uniform the old program did not read: its value only
    // arrives when the material's uniforms are resolved anew.
    dir_.write("shader.frag", fragmentOfColour("0.0, refraction, 0.0"));
    ASSERT_TRUE(reload()) << output_.out << output_.err;
    EXPECT_EQ(manager_->materials.size(), 1u);
    EXPECT_EQ(manager_->materials.front(), material_);
    EXPECT_NE(material_->program, before);
    EXPECT_NE(material_->textures.front(), textureBefore);
    EXPECT_TRUE(contains(output_.out, "Loading Material " + script_)) << output_.out;

    ASSERT_EQ(material_->textures.size(), 2u);
    EXPECT_EQ(material_->textures.back(), slot_);
    std::vector<std::string> names;
    for (const UniformBinding& b : material_->uniforms) names.push_back(b.name);
    const std::vector<std::string> expected = {"base", "time", "frame", "campos", "manip_x", "manip_y",
                                               "divs", "refraction", "turbulence", "lightmap"};
    EXPECT_EQ(names, expected);
    // The new program gets every binding offered again (drawing then
    // disables those it lacks, once each).
    for (const UniformBinding& b : material_->uniforms) EXPECT_TRUE(b.enabled) << b.name;

    const std::array<uint8_t, 4> pixel = drawn();
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
}

TEST_F(MaterialReloadTest, AFailedRebuildLeavesTheMaterialUntouched) {
    EXPECT_EQ(drawn()[0], 255);
    const glShader* program = material_->program;
    const std::list<Texture*> textures = material_->textures;
    const size_t objects = manager_->shaderObjects.size();
    const size_t liveTextures = textures_.textures.size();

    struct Case {
        const char* what;
        std::string frag;    // empty: leave the shader alone
        std::string script;  // empty: leave the script alone
        const char* logPart;
    };
    const std::vector<Case> cases = {
        {"shader does not compile", "void main() { gl_FragColor = vec4(1.0) }\n", "", "Shader Compiler log:"},
        {"shader does not link", "void notMain() { gl_FragColor = vec4(1.0); }\n", "", "Shader Linker log:"},
        {"image missing", "", scriptText("missing.png"), "could not load"},
        {"script unreadable", "", "<material name='x'", "Could not open "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.write("shader.frag", c.frag.empty() ? fragmentOfColour("0.0, 0.0, 1.0") : c.frag);
        dir_.write("material.xml", c.script.empty() ? scriptText("white.png") : c.script);
        EXPECT_FALSE(reload());
        EXPECT_TRUE(contains(output_.out, c.logPart)) << output_.out;
        EXPECT_EQ(material_->program, program);
        EXPECT_EQ(material_->textures, textures);
        EXPECT_EQ(material_->name, "reloaded");
        EXPECT_EQ(manager_->shaderObjects.size(), objects);
        EXPECT_EQ(textures_.textures.size(), liveTextures);
        EXPECT_EQ(drawn()[0], 255);
    }
    // Repaired, the next reload takes.
    dir_.write("shader.frag", fragmentOfColour("0.0, 0.0, 1.0"));
    dir_.write("material.xml", scriptText("white.png"));
    EXPECT_TRUE(reload());
    EXPECT_EQ(drawn()[2], 255);
}

TEST_F(MaterialReloadTest, ReloadingAllCountsFailuresAndListsTheFilesUsed) {
    const std::vector<std::string> files = manager_->sourceFiles();
    const std::vector<std::string> expected = {script_, dir_.path("white.png"), dir_.path("shader.vert"),
                                               dir_.path("shader.frag")};
    EXPECT_EQ(files, expected);

    MaterialManager::ReloadCounts counts;
    capture([&] { counts = manager_->reloadMaterials(); });
    EXPECT_EQ(counts.reloaded, 1);
    EXPECT_EQ(counts.failed, 0);
    dir_.write("shader.frag", "broken");
    capture([&] { counts = manager_->reloadMaterials(); });
    EXPECT_EQ(counts.reloaded, 0);
    EXPECT_EQ(counts.failed, 1);

    // A material the manager never registered is not its to reload.
    Material stranger(&textures_);
    bool reloaded = true;
    capture([&] { reloaded = manager_->reloadMaterial(&stranger); });
    EXPECT_FALSE(reloaded);
}

TEST_F(MaterialReloadTest, NothingLeaksAcrossAHundredReloads) {
    ASSERT_TRUE(reload()) << output_.out;
    const LiveGLObjects afterFirst = countLiveGLObjects();
    const size_t objects = manager_->shaderObjects.size();
    const size_t textures = textures_.textures.size();
    EXPECT_GT(afterFirst.programs, 0);
    for (int i = 0; i < 100; ++i) {
        // Every other rebuild fails, so both ways of ending are counted.
        dir_.write("shader.frag", i % 2 ? "broken" : fragmentOfColour("0.5, 0.5, 0.5"));
        reload();
    }
    EXPECT_EQ(countLiveGLObjects(), afterFirst);
    EXPECT_EQ(manager_->shaderObjects.size(), objects);
    EXPECT_EQ(textures_.textures.size(), textures);
    EXPECT_EQ(gltest::drainGLErrors(), 0);
}

// Level materials (levelmaterials.h) on the same context: a texture's
// stand-in draws through its game material's passes, fetched anew after each
// reload since a reload replaces the game material.
class LevelMaterialsReload : public MaterialReloadTest {
protected:
    void SetUp() override {
        MaterialReloadTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        capture([&] { white_ = textures_.createTexture("white lightmap", defaultParams); });
        white_->params.width = white_->params.height = 1;
        white_->params.format = white_->params.internalFormat = GL_RGB;
        const uint8_t whitePixel[3] = {255, 255, 255};
        white_->upload(whitePixel);
        maker_ = std::make_unique<LevelMaterials>(&textures_, manager_);
        maker_->lightmapSlot = white_;  // a lightmap that changes nothing
    }
    void TearDown() override {
        // The maker goes after the managers, which hold its materials.
        MaterialReloadTest::TearDown();
        maker_.reset();
        earlier_.reset();
    }

    static std::vector<unsigned char> solid(uint8_t r, uint8_t g, uint8_t b) {
        std::vector<unsigned char> pixels;
        for (int i = 0; i < 4; ++i) pixels.insert(pixels.end(), {r, g, b});
        return encodeImage(ImageFormat::Tga, 2, 2, 3, pixels);
    }

    LevelSurface* surfaceFor(const std::string& name) {
        LevelSurface* made = nullptr;
        output_ = capture([&] { made = maker_->surfaceFor(name, std::cout); });
        return made;
    }

    // Draws the surface's one-pass passes over the whole viewport, each in
    // its blend, and reads the centre.
    std::array<uint8_t, 4> drawnGame(const LevelSurface* surface) {
        glViewport(0, 0, 800, 600);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        EXPECT_NE(surface->game, nullptr);
        if (!surface->game) return {};
        capture([&] {
            for (const GamePass& pass : surface->game->passes(false, false)) {
                glBlendFunc(pass.raster.blendSrc, pass.raster.blendDst);
                pass.material->bind();
                glBegin(GL_QUADS);
                glTexCoord2f(0, 0); glVertex2f(-1, -1);
                glTexCoord2f(1, 0); glVertex2f(1, -1);
                glTexCoord2f(1, 1); glVertex2f(1, 1);
                glTexCoord2f(0, 1); glVertex2f(-1, 1);
                glEnd();
                pass.material->unbind();
            }
        });
        glDisable(GL_BLEND);
        return gltest::readPixel(400, 300);
    }

    // The scratch folder as the only root of a search path, with the folders
    // scripts/ and textures/x/, until a SearchPathEnd goes (the later tests
    // of this program read plain files).
    struct SearchPathEnd {
        ~SearchPathEnd() { vfsShutdown(); }
    };
    bool mountScratch() {
        std::string error;
        const bool mounted = vfsInit(nullptr, error) && vfsMountFolder(dir_.root(), error);
        EXPECT_TRUE(mounted) << error;
        std::filesystem::create_directories(dir_.path("scripts"));
        std::filesystem::create_directories(dir_.path("textures/x"));
        return mounted;
    }

    // Output with its texture ids left out: two makers number alike textures
    // apart.
    static std::string withoutIds(const std::string& text) {
        std::string kept;
        for (size_t i = 0; i < text.size(); ++i) {
            kept += text[i];
            if (text.compare(i, 3, "ID:") != 0) continue;
            kept += "D:";
            i += 3;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
            --i;
        }
        return kept;
    }

    static void expectRgb(const std::array<uint8_t, 4>& pixel, int r, int g, int b) {
        EXPECT_NEAR(pixel[0], r, 2);
        EXPECT_NEAR(pixel[1], g, 2);
        EXPECT_NEAR(pixel[2], b, 2);
    }

    Texture* white_ = nullptr;
    std::unique_ptr<LevelMaterials> maker_;
    std::unique_ptr<LevelMaterials> earlier_;  // a maker replaced, kept as long as the managers
};

TEST_F(LevelMaterialsReload, ImagesAreDecodedAgainAndKeptWhenTheyNoLongerDecode) {
    // A texture without a shader draws its own image; before any search
    // path is set up, names are plain file paths.
    dir_.write("wall.tga", solid(255, 0, 0));
    LevelSurface* wall = surfaceFor(dir_.path("wall"));
    ASSERT_NE(wall, nullptr) << output_.out;
    ASSERT_NE(surfaceFor(dir_.path("plain")), nullptr);  // the checker: no image to reload
    expectRgb(drawnGame(wall), 255, 0, 0);

    // Changed on disk: the new image is drawn, the old texture freed.
    dir_.write("wall.tga", solid(0, 255, 0));
    const size_t texturesBefore = textures_.textures.size();
    ReloadCounts counts;
    output_ = capture([&] { counts = maker_->reloadImages(); });
    EXPECT_EQ(counts.reloaded, 1);
    EXPECT_EQ(counts.failed, 0);
    EXPECT_EQ(textures_.textures.size(), texturesBefore);
    expectRgb(drawnGame(wall), 0, 255, 0);

    // Gone, or no longer an image: the material keeps drawing what it had.
    struct Case {
        const char* what;
        bool remove;
    };
    for (const Case& c : {Case{"undecodable", false}, Case{"gone", true}}) {
        SCOPED_TRACE(c.what);
        if (c.remove)
            std::remove(dir_.path("wall.tga").c_str());
        else
            dir_.write("wall.tga", "not an image");
        output_ = capture([&] { counts = maker_->reloadImages(); });
        EXPECT_EQ(counts.reloaded, 0);
        EXPECT_EQ(counts.failed, 1);
        EXPECT_TRUE(contains(output_.out, "could not load")) << output_.out;
        EXPECT_EQ(textures_.textures.size(), texturesBefore);
        expectRgb(drawnGame(wall), 0, 255, 0);
    }
    EXPECT_EQ(gltest::drainGLErrors(), 0);
}

TEST_F(LevelMaterialsReload, ImplicitMaterialsShareOneProgramThatOutlivesEitherOne) {
    dir_.write("red.tga", solid(255, 0, 0));
    dir_.write("blue.tga", solid(0, 0, 255));
    LevelSurface* red = surfaceFor(dir_.path("red"));
    LevelSurface* blue = surfaceFor(dir_.path("blue"));
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue, nullptr);
    expectRgb(drawnGame(red), 255, 0, 0);
    expectRgb(drawnGame(blue), 0, 0, 255);
    EXPECT_EQ(maker_->programsLinked(), 1u);
    ASSERT_EQ(red->game->passes(false, false).size(), 1u);
    EXPECT_EQ(red->game->passes(false, false)[0].material->program,
              blue->game->passes(false, false)[0].material->program);

    // Reloading replaces both game materials and deletes the old passes'
    // materials; the program they shared stays for the new ones.
    ReloadCounts counts;
    capture([&] { counts = maker_->reloadImages(); });
    EXPECT_EQ(counts.reloaded, 2);
    expectRgb(drawnGame(red), 255, 0, 0);
    expectRgb(drawnGame(blue), 0, 0, 255);
    EXPECT_EQ(maker_->programsLinked(), 1u);
    EXPECT_EQ(gltest::drainGLErrors(), 0);
}

// Images decoded ahead on worker threads draw and print exactly as those
// decoded when their surface is made: a good image, one that does not
// decode, one that is not there, one asked for twice.
TEST_F(LevelMaterialsReload, PrefetchedImagesDrawAndSayWhatTheyWouldHaveSaid) {
    dir_.write("red.tga", solid(255, 0, 0));
    dir_.write("blue.tga", solid(0, 0, 255));
    dir_.write("broken.tga", std::string("not an image"));
    const std::vector<std::string> names = {dir_.path("red"), dir_.path("broken"), dir_.path("missing"),
                                            dir_.path("blue"), dir_.path("red")};
    std::string plain;
    for (const std::string& name : names) {
        ASSERT_NE(surfaceFor(name), nullptr);
        plain += output_.out;
    }
    const LevelSurface* plainRed = surfaceFor(names[0]);

    earlier_ = std::exchange(maker_, std::make_unique<LevelMaterials>(&textures_, manager_));
    maker_->lightmapSlot = white_;
    const Output prefetching = capture([&] { maker_->prefetchImages(names); });
    EXPECT_EQ(prefetching.out, "");
    std::string prefetched;
    std::vector<LevelSurface*> surfaces;
    for (const std::string& name : names) {
        surfaces.push_back(surfaceFor(name));
        ASSERT_NE(surfaces.back(), nullptr);
        prefetched += output_.out;
    }
    EXPECT_EQ(withoutIds(prefetched), withoutIds(plain));
    EXPECT_NE(prefetched.find("could not load"), std::string::npos) << prefetched;
    expectRgb(drawnGame(surfaces[0]), 255, 0, 0);
    expectRgb(drawnGame(surfaces[3]), 0, 0, 255);
    expectRgb(drawnGame(plainRed), 255, 0, 0);
    EXPECT_EQ(maker_->imagesKept(), 3u);  // red, broken, blue: each decoded once
    EXPECT_EQ(gltest::drainGLErrors(), 0);
}

// Through a search path with a shader file: its problem line and a stage
// image that is missing are said where they were without prefetching, when
// the first surface is made.
TEST_F(LevelMaterialsReload, PrefetchingSaysNothingBeforeTheSurfaces) {
    const SearchPathEnd searchPathEnd;
    ASSERT_TRUE(mountScratch());
    dir_.write("textures/x/red.tga", solid(255, 0, 0));
    dir_.write("scripts/x.shader",
               "textures/x/wall { { map textures/x/red.tga } { map textures/x/gone.tga blendFunc add } }\n"
               "textures/x/odd { { nonsense } }\n");
    const std::vector<std::string> names = {"textures/x/wall", "textures/x/odd"};
    std::string plain;
    for (const std::string& name : names) {
        surfaceFor(name);
        plain += output_.out;
    }
    ASSERT_NE(plain.find("Shader image not found: textures/x/gone.tga"), std::string::npos) << plain;
    ASSERT_NE(plain.find("Shader file scripts/x.shader"), std::string::npos) << plain;

    earlier_ = std::exchange(maker_, std::make_unique<LevelMaterials>(&textures_, manager_));
    maker_->lightmapSlot = white_;
    EXPECT_EQ(capture([&] { maker_->prefetchImages(names); }).out, "");
    std::string prefetched;
    for (const std::string& name : names) {
        surfaceFor(name);
        prefetched += output_.out;
    }
    EXPECT_EQ(withoutIds(prefetched), withoutIds(plain));
    EXPECT_EQ(gltest::drainGLErrors(), 0);
}

// More decoded pixels than the prefetch may hold, asked for in the reverse
// order: what no worker has begun is decoded on the spot, nothing waits for
// room that only a later request would make.
TEST_F(LevelMaterialsReload, PrefetchedImagesAskedForOutOfOrderBeyondTheBudget) {
    const int side = 1024;  // 4 MiB a picture, more with its mipmaps
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
        const uint8_t level = static_cast<uint8_t>(40 * (i + 1));
        std::vector<unsigned char> pixels(size_t(side) * side * 4, level);
        dir_.write("big" + std::to_string(i) + ".tga", encodeImage(ImageFormat::Tga, side, side, 4, pixels));
        names.push_back(dir_.path("big" + std::to_string(i)));
    }
    ASSERT_GT(5 * size_t(side) * side * 4, GameImageCache::kPrefetchBytes);
    capture([&] { maker_->prefetchImages(names); });
    for (int i = 4; i >= 0; --i) {
        LevelSurface* surface = surfaceFor(names[static_cast<size_t>(i)]);
        ASSERT_NE(surface, nullptr) << output_.out;
        const int level = 40 * (i + 1);
        expectRgb(drawnGame(surface), level, level, level);
    }
    EXPECT_EQ(maker_->imagesKept(), 5u);
    EXPECT_EQ(gltest::drainGLErrors(), 0);
}

TEST_F(LevelMaterialsReload, TheGameShaderFilesAreFollowed) {
    const SearchPathEnd searchPathEnd;
    ASSERT_TRUE(mountScratch());
    dir_.write("textures/x/red.tga", solid(255, 0, 0));
    dir_.write("textures/x/blue.tga", solid(0, 0, 255));
    dir_.write("scripts/x.shader", "textures/x/wall { { map textures/x/red.tga } }\n");
    LevelSurface* wall = surfaceFor("textures/x/wall");
    ASSERT_NE(wall, nullptr) << output_.out;
    EXPECT_TRUE(contains(output_.out, "Level material: textures/x/wall from scripts/x.shader (1 stage)\n"))
        << output_.out;
    expectRgb(drawnGame(wall), 255, 0, 0);
    const std::vector<std::string> sources = maker_->sourceFiles();
    EXPECT_NE(std::find(sources.begin(), sources.end(), "scripts/x.shader"), sources.end());
    EXPECT_NE(std::find(sources.begin(), sources.end(), "textures/x/red.tga"), sources.end());

    // Another image, then a colour of its own: each edit drawn after a reload.
    struct Edit {
        const char* text;
        int r, g, b;
    };
    const Edit edits[] = {
        {"textures/x/wall { { map textures/x/blue.tga } }\n", 0, 0, 255},
        {"textures/x/wall { { map $whiteimage rgbGen const ( 0 1 0 ) } }\n", 0, 255, 0},
        {"textures/x/wall { { map textures/x/red.tga } { map textures/x/blue.tga blendFunc add } }\n", 255, 0,
         255},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.text);
        dir_.write("scripts/x.shader", edit.text);
        ReloadCounts counts;
        output_ = capture([&] { counts = maker_->reloadShaderFiles(std::cout); });
        EXPECT_EQ(counts.reloaded, 1);
        EXPECT_EQ(counts.failed, 0);
        EXPECT_FALSE(contains(output_.out, "Shader file")) << output_.out;
        expectRgb(drawnGame(wall), edit.r, edit.g, edit.b);
    }

    // What the reader skipped is one line; the rest is drawn.
    dir_.write("scripts/x.shader", "textures/x/wall { { map textures/x/blue.tga\n frob } }\n");
    output_ = capture([&] { maker_->reloadShaderFiles(std::cout); });
    EXPECT_EQ(output_.out, "Shader file scripts/x.shader: skipped frob (1)\n");
    expectRgb(drawnGame(wall), 0, 0, 255);
    EXPECT_EQ(gltest::drainGLErrors(), 0);
}

}  // namespace
