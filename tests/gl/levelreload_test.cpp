// Reloading the level in place (levelreload.h) on a real GL context: the new
// level replaces the old one and draws with the materials already loaded;
// files that are not a sound level leave the old level exactly as it was; and
// a hundred reloads leave as many live GL objects as one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bsp/levelreload.h"
#include "capture.h"
#include "fixturelevel.h"
#include "gltestcontext.h"
#include "levelrig.h"
#include "renderer/levelmaterials.h"
#include "renderer/material.h"
#include "scratchworkingdir.h"
#include "testimages.h"

namespace fs = std::filesystem;

namespace {

// A wall per texture name in one room, each with its own lightmap; "lit"
// has a script, the others are level materials ("image" from an image on
// disk, the rest the grey checker).
BspWriter wallsLevel(const std::vector<std::string>& textures) {
    BspWriter w;
    w.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
    for (size_t t = 0; t < textures.size(); ++t) {
        w.textures.push_back(BspWriter::makeTexture(textures[t]));
        BspLightmap lightmap;
        std::fill(std::begin(lightmap.rgb), std::end(lightmap.rgb), static_cast<uint8_t>(40 + 20 * t));
        w.lightmaps.push_back(lightmap);
        BspVertex corners[4] = {};
        const float y0 = -100.0f + 50.0f * static_cast<float>(t);
        const float ys[4] = {y0, y0 + 40, y0 + 40, y0};
        const float zs[4] = {-40, -40, 40, 40};
        for (int i = 0; i < 4; ++i) {
            corners[i].position[0] = 150;
            corners[i].position[1] = ys[i];
            corners[i].position[2] = zs[i];
            corners[i].lightmapCoord[0] = (ys[i] - y0) / 40;
            corners[i].lightmapCoord[1] = (zs[i] + 40) / 80;
            corners[i].normal[0] = -1;
        }
        addSquareFace(w, corners, static_cast<int32_t>(t), static_cast<int32_t>(t));
    }
    splitIntoTwoRooms(w, static_cast<int32_t>(w.faces.size()));
    return w;
}

class LevelReload : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL();
        scratch_ = std::make_unique<ScratchWorkingDir>("trv-reload");
        ASSERT_TRUE(scratch_->made());
        writeTextFiles(scratch_->path(), kLitMaterialFiles);
        fs::create_directories("textures/walls");
        const std::vector<unsigned char> tga = encodeImage(ImageFormat::Tga, 4, 4, 3, testPixels(4, 4, 3));
        std::ofstream("textures/walls/image.tga", std::ios::binary)
            .write(reinterpret_cast<const char*>(tga.data()), static_cast<std::streamsize>(tga.size()));
        ASSERT_TRUE(wallsLevel({"textures/walls/lit", "textures/walls/image"}).writeFile("level.bsp"));
        rig_ = std::make_unique<LevelRig>();
        rig_->level->options.levelMaterials = true;
        capture([&] { loaded_ = rig_->level->load("level.bsp"); });
        ASSERT_TRUE(loaded_);
    }
    void TearDown() override {
        if (rig_) capture([&] { rig_.reset(); });
    }

    // Reloads the rig's level from level.bsp; what it printed.
    Output reload(bool& replaced) {
        return capture([&] { replaced = reloadLevelInPlace(rig_->level, "level.bsp", std::cout); });
    }

    // Draws one frame from the origin; false when GL reported an error.
    bool drawFrame() {
        gltest::drainGLErrors();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        capture([&] { rig_->level->render(Vec3(0, 0, 0)); });
        return gltest::drainGLErrors() == 0;
    }

    std::unique_ptr<ScratchWorkingDir> scratch_;
    std::unique_ptr<LevelRig> rig_;
    bool loaded_ = false;
};

TEST_F(LevelReload, ANewLevelReplacesTheOldAndKeepsItsMaterials) {
    // "lit" has an XML script; "image" is drawn with the game's shaders.
    const Material* lit = rig_->level->textureMaterials[0];
    const LevelSurface* image = rig_->level->textureSurfaces[1];
    ASSERT_NE(lit, nullptr);
    ASSERT_NE(image, nullptr);
    const size_t materialsBefore = rig_->materials.materials.size();
    const size_t surfacesBefore = rig_->level->levelMaterialMaker()->gameMaterials();
    ASSERT_TRUE(wallsLevel({"textures/walls/image", "textures/walls/lit", "textures/walls/new"})
                    .writeFile("level.bsp"));
    bool replaced = false;
    const Output output = reload(replaced);
    ASSERT_TRUE(replaced) << output.out;
    EXPECT_NE(output.out.find("Level reloaded: level.bsp, 3 faces (was 2)\n"), std::string::npos) << output.out;
    // The textures it had are drawn with the same materials, not loaded again.
    EXPECT_EQ(rig_->level->textureSurfaces[0], image);
    EXPECT_EQ(rig_->level->textureMaterials[1], lit);
    EXPECT_EQ(output.out.find("Loading Material data/scripts/lit.xml"), std::string::npos);
    EXPECT_EQ(output.out.find("Level material: textures/walls/image"), std::string::npos);
    // Only the new texture got one.
    EXPECT_NE(output.out.find("Level material: textures/walls/new (no image)"), std::string::npos);
    // Its checker is made, not looked for.
    EXPECT_EQ(output.out.find("Shader image not found"), std::string::npos) << output.out;
    // Only the new texture got a drawing: a level surface (the implicit
    // shader's two game materials), no script material.
    EXPECT_EQ(rig_->materials.materials.size(), materialsBefore);
    EXPECT_EQ(rig_->level->levelMaterialMaker()->gameMaterials(), surfacesBefore + 2);
    ASSERT_NE(rig_->level->textureSurfaces[2], nullptr);
    EXPECT_EQ(rig_->level->data.faces.num, 3);
    EXPECT_TRUE(drawFrame());
}

TEST_F(LevelReload, FilesThatAreNoSoundLevelKeepTheLevel) {
    std::vector<uint8_t> sound = wallsLevel({"textures/walls/lit", "textures/walls/new"}).build();
    auto write = [](const std::vector<uint8_t>& bytes) {
        fs::remove_all("level.bsp");
        std::ofstream("level.bsp", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    std::string prose;
    for (int i = 0; i < 100; ++i) prose += "Not a level, whatever its name says. ";
    std::vector<uint8_t> badIndex = sound;
    // The first face's texture index, far outside the textures.
    {
        BspWriter w = wallsLevel({"textures/walls/lit", "textures/walls/new"});
        w.faces[0].texture = 77;
        badIndex = w.build();
    }
    const struct {
        const char* name;
        std::function<void()> make;
        const char* why;
    } cases[] = {
        {"cut off while written", [&] { write({sound.begin(), sound.begin() + sound.size() / 2}); },
         "damaged or not a level file"},
        {"empty", [&] { write({}); }, "damaged or not a level file"},
        {"not a level file", [&] { write({prose.begin(), prose.end()}); }, "damaged or not a level file"},
        {"an index outside its lump", [&] { write(badIndex); }, "damaged or not a level file"},
        {"gone", [&] { fs::remove_all("level.bsp"); }, "not found"},
        {"a folder", [&] { fs::remove_all("level.bsp"); fs::create_directory("level.bsp"); }, "not a regular file"},
        {"a FIFO", [&] { fs::remove_all("level.bsp"); ASSERT_EQ(mkfifo("level.bsp", 0600), 0); },
         "not a regular file"},
    };
    const BspLevel* before = rig_->level.get();
    const size_t textures = rig_->textures.textures.size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        bool replaced = true;
        const Output output = reload(replaced);
        EXPECT_FALSE(replaced);
        EXPECT_NE(output.out.find(std::string("BSP file level.bsp: ") + c.why), std::string::npos) << output.out;
        EXPECT_NE(output.out.find("Level reload failed: level.bsp kept as it was\n"), std::string::npos);
        EXPECT_EQ(rig_->level.get(), before);
        EXPECT_EQ(rig_->level->data.faces.num, 2);
        EXPECT_EQ(rig_->textures.textures.size(), textures);
        EXPECT_TRUE(drawFrame());
    }
    fs::remove_all("level.bsp");
}

TEST_F(LevelReload, ALevelWithValuesOfItsOwnReloadsWithValuesOfItsOwn) {
    // Given none of the caller's live values, a level draws with its own:
    // its successor must not be left reading and writing those of the level
    // it replaced, which go with that level.
    capture([&] { rig_->level.reset(); });
    rig_->level = std::make_unique<BspLevel>(&rig_->textures, &rig_->materials, LevelDrawSettings());
    bool loaded = false;
    capture([&] { loaded = rig_->level->load("level.bsp"); });
    ASSERT_TRUE(loaded);
    bool replaced = false;
    const Output output = reload(replaced);
    ASSERT_TRUE(replaced) << output.out;
    EXPECT_TRUE(drawFrame());
}

// Live GL objects of each kind, found by asking GL about every name a
// driver would have handed out by now.
struct GLObjectCounts {
    int textures = 0, buffers = 0, programs = 0, shaders = 0;
    bool operator==(const GLObjectCounts& o) const {
        return textures == o.textures && buffers == o.buffers && programs == o.programs && shaders == o.shaders;
    }
};

GLObjectCounts liveGLObjects() {
    GLObjectCounts counts;
    for (GLuint name = 1; name < 4096; ++name) {
        counts.textures += glIsTexture(name) ? 1 : 0;
        counts.buffers += glIsBuffer(name) ? 1 : 0;
        counts.programs += glIsProgram(name) ? 1 : 0;
        counts.shaders += glIsShader(name) ? 1 : 0;
    }
    return counts;
}

TEST_F(LevelReload, AHundredReloadsLeaveNoGLObjectsBehind) {
    bool replaced = false;
    // One reload and frame first, so anything made on first use exists.
    reload(replaced);
    ASSERT_TRUE(replaced);
    ASSERT_TRUE(drawFrame());
    const GLObjectCounts before = liveGLObjects();
    const size_t textures = rig_->textures.textures.size();
    const size_t materials = rig_->materials.materials.size();
    EXPECT_GT(before.textures, 0);
    for (int i = 0; i < 100; ++i) {
        reload(replaced);
        ASSERT_TRUE(replaced) << "reload " << i;
        ASSERT_TRUE(drawFrame());
    }
    const GLObjectCounts after = liveGLObjects();
    EXPECT_TRUE(after == before) << "textures " << before.textures << " -> " << after.textures << ", buffers "
                                 << before.buffers << " -> " << after.buffers << ", programs " << before.programs
                                 << " -> " << after.programs << ", shaders " << before.shaders << " -> "
                                 << after.shaders;
    EXPECT_EQ(rig_->textures.textures.size(), textures);
    EXPECT_EQ(rig_->materials.materials.size(), materials);
}

}  // namespace
