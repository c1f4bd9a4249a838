// Reloading materials in place on a real context: a rebuilt material replaces
// the old one only when everything in it came out, pointers to it stay valid,
// code-added bindings survive, and nothing GL or heap leaks across reloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "renderer/levelmaterials.h"
#include "bsp/livevalues.h"
#include "capture.h"
#include "gltestcontext.h"
#include "renderer/glsl.h"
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

TEST_F(MaterialReloadTest, LevelMaterialsDecodeTheirImagesAgain) {
    // A texture without a script draws its own image; before any search path
    // is set up, names are plain file paths.
    const auto solid = [](uint8_t r, uint8_t g, uint8_t b) {
        std::vector<unsigned char> pixels;
        for (int i = 0; i < 4; ++i) pixels.insert(pixels.end(), {r, g, b});
        return encodeImage(ImageFormat::Tga, 2, 2, 3, pixels);
    };
    dir_.write("wall.tga", solid(255, 0, 0));
    LevelMaterials maker(&textures_, manager_);
    Material* wall = nullptr;
    capture([&] {
        wall = maker.materialFor(dir_.path("wall"), std::cout);
        maker.materialFor(dir_.path("plain"), std::cout);  // the checker: nothing to reload
    });
    ASSERT_NE(wall, nullptr);
    Texture* white = nullptr;
    capture([&] { white = textures_.createTexture("white lightmap", defaultParams); });
    white->params.width = white->params.height = 1;
    white->params.format = white->params.internalFormat = GL_RGB;
    const uint8_t whitePixel[3] = {255, 255, 255};
    white->upload(whitePixel);
    wall->addTexture(white, "lightmap");
    material_ = wall;
    EXPECT_EQ(drawn()[0], 255);
    EXPECT_EQ(drawn()[1], 0);

    // Changed on disk: the new image is drawn, the old texture freed.
    dir_.write("wall.tga", solid(0, 255, 0));
    const size_t texturesBefore = textures_.textures.size();
    const Texture* before = wall->textures.front();
    ReloadCounts counts;
    output_ = capture([&] { counts = maker.reloadImages(); });
    EXPECT_EQ(counts.reloaded, 1);
    EXPECT_EQ(counts.failed, 0);
    EXPECT_NE(wall->textures.front(), before);
    EXPECT_EQ(textures_.textures.size(), texturesBefore);
    std::array<uint8_t, 4> pixel = drawn();
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);

    // Gone: the material keeps drawing what it had.
    std::remove(dir_.path("wall.tga").c_str());
    const Texture* kept = wall->textures.front();
    output_ = capture([&] { counts = maker.reloadImages(); });
    EXPECT_EQ(counts.reloaded, 0);
    EXPECT_EQ(counts.failed, 1);
    EXPECT_EQ(wall->textures.front(), kept);
    EXPECT_TRUE(contains(output_.out, "could not load")) << output_.out;
    pixel = drawn();
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(textures_.textures.size(), texturesBefore);
    gltest::drainGLErrors();
}

TEST_F(MaterialReloadTest, LevelMaterialsKeepTheirProgramWhenAnotherGoes) {
    // All level materials draw with one program; losing any one of them,
    // the first made included, must leave it to the others.
    dir_.write("wall.tga", encodeImage(ImageFormat::Tga, 2, 2, 3, {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0}));
    LevelMaterials maker(&textures_, manager_);
    Material* first = nullptr;
    Material* wall = nullptr;
    capture([&] {
        first = maker.materialFor(dir_.path("plain"), std::cout);
        wall = maker.materialFor(dir_.path("wall"), std::cout);
    });
    ASSERT_NE(first, nullptr);
    ASSERT_NE(wall, nullptr);
    ASSERT_EQ(first->program, wall->program);
    manager_->materials.remove(first);
    capture([&] { delete first; });

    // The fixture's material draws white.png: a lightmap that changes nothing.
    wall->addTexture(material_->textures.front(), "lightmap");
    material_ = wall;
    const std::array<uint8_t, 4> pixel = drawn();
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(gltest::drainGLErrors(), 0);
}

TEST_F(MaterialReloadTest, LevelMaterialsFollowTheGameShaderFiles) {
    const auto solid = [](uint8_t r, uint8_t g, uint8_t b) {
        std::vector<unsigned char> pixels;
        for (int i = 0; i < 4; ++i) pixels.insert(pixels.end(), {r, g, b});
        return encodeImage(ImageFormat::Tga, 2, 2, 3, pixels);
    };
    std::string error;
    ASSERT_TRUE(vfsInit(nullptr, error)) << error;
    // The later tests of this program read plain files.
    struct SearchPathEnd {
        ~SearchPathEnd() { vfsShutdown(); }
    } searchPathEnd;
    ASSERT_TRUE(vfsMountFolder(dir_.root(), error)) << error;
    std::filesystem::create_directories(dir_.path("scripts"));
    std::filesystem::create_directories(dir_.path("textures/x"));
    dir_.write("textures/x/red.tga", solid(255, 0, 0));
    dir_.write("textures/x/blue.tga", solid(0, 0, 255));
    dir_.write("scripts/x.shader", "textures/x/wall { { map textures/x/red.tga } }\n");
    LevelMaterials maker(&textures_, manager_);
    Material* wall = nullptr;
    Material* plain = nullptr;
    capture([&] {
        wall = maker.materialFor("textures/x/wall", std::cout);
        plain = maker.materialFor("textures/x/plain", std::cout);  // no entry, no image: the checker
    });
    ASSERT_NE(wall, nullptr);
    ASSERT_NE(plain, nullptr);
    Texture* white = nullptr;
    capture([&] { white = textures_.createTexture("white lightmap", defaultParams); });
    white->params.width = white->params.height = 1;
    white->params.format = white->params.internalFormat = GL_RGB;
    const uint8_t whitePixel[3] = {255, 255, 255};
    white->upload(whitePixel);
    wall->addTexture(white, "lightmap");
    material_ = wall;
    EXPECT_EQ(drawn()[0], 255);
    const Texture* checker = plain->textures.front();
    const std::vector<std::string> sources = maker.sourceFiles();
    EXPECT_NE(std::find(sources.begin(), sources.end(), "scripts/x.shader"), sources.end());
    EXPECT_NE(std::find(sources.begin(), sources.end(), "textures/x/red.tga"), sources.end());

    // Another stage image and see-through: both followed, in the same object.
    dir_.write("scripts/x.shader",
               "textures/x/wall { surfaceparm trans { map textures/x/blue.tga } }\n"
               "textures/x/plain { { map textures/x/red.tga } }\n");
    ReloadCounts counts;
    output_ = capture([&] { counts = maker.reloadShaderFiles(std::cout); });
    EXPECT_EQ(counts.reloaded, 2);
    EXPECT_EQ(counts.failed, 0);
    EXPECT_TRUE(wall->transparent);
    EXPECT_FALSE(wall->opaqueOutput);
    std::array<uint8_t, 4> pixel = drawn();
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[2], 255);
    // The checker's material draws the red image now.
    EXPECT_NE(plain->textures.front(), checker);

    // An image that cannot be decoded: the material stays as it was.
    dir_.write("textures/x/broken.tga", "not an image");
    dir_.write("scripts/x.shader", "textures/x/wall { surfaceparm trans { map textures/x/broken.tga } }\n"
                                   "textures/x/plain { { map textures/x/red.tga } }\n");
    const Texture* kept = wall->textures.front();
    output_ = capture([&] { counts = maker.reloadShaderFiles(std::cout); });
    EXPECT_EQ(counts.reloaded, 0);
    EXPECT_EQ(counts.failed, 1);
    EXPECT_EQ(wall->textures.front(), kept);
    pixel = drawn();
    EXPECT_EQ(pixel[2], 255);

    // Unchanged files change nothing; what the reader skipped is one line.
    dir_.write("scripts/x.shader", "textures/x/wall { surfaceparm trans { map textures/x/blue.tga\n frob } }\n"
                                   "textures/x/plain { { map textures/x/red.tga } }\n");
    output_ = capture([&] { counts = maker.reloadShaderFiles(std::cout); });
    EXPECT_EQ(counts.reloaded + counts.failed, 0);
    EXPECT_EQ(output_.out, "Shader file scripts/x.shader: skipped frob (1)\n");
    gltest::drainGLErrors();
}

}  // namespace
