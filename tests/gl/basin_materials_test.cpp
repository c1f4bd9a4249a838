// The bundled material scripts and shaders on a real driver: every script in
// data/scripts loads, compiles and links (a geometry stage may only be left
// out where the driver has no geometry shaders) and keeps the uniforms its
// effect needs; and the bundled level, drawn from the start, fills the
// window, regrids its "project" panel with the divisions and moves its water
// with time.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bsp/bsplevel.h"
#include "bsp/livevalues.h"
#include "client/fixedglstate.h"
#include "gltestcontext.h"
#include "levelrig.h"
#include "renderer/glsl.h"
#include "renderer/material.h"
#include "renderer/materialmanager.h"
#include "renderer/texturemanager.h"

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// The lines that report trouble while a script loads, except those of a
// geometry stage on a driver that cannot have one: from its "Adding Shader"
// line up to the next stage or the link, its failed compile and the GL error
// it raises are expected there.
std::vector<std::string> troubleLines(const std::string& output) {
    std::vector<std::string> trouble;
    bool inMissingGeometryStage = false;
    for (const std::string& line : lines(output)) {
        if (startsWith(line, "Adding Shader from source") || startsWith(line, "Done loading")) {
            inMissingGeometryStage = !geometryShaderAvailable && line.size() > 5 &&
                                     line.compare(line.size() - 5, 5, ".geom") == 0;
            continue;
        }
        if (inMissingGeometryStage) continue;
        for (const char* bad :
             {"Could not open", "No root element", "No children", "GL Error #",
              "XML::ParseBool(): Warning", "...compile ERROR!", "**linker error**", "**ERROR"}) {
            if (line.find(bad) != std::string::npos) trouble.push_back(line);
        }
    }
    return trouble;
}

TEST(BasinMaterials, EveryScriptLoadsLinksAndKeepsTheUniformsItsEffectNeeds) {
    REQUIRE_GL();
    struct Expected {
        std::string name;
        bool transparent;
        size_t textures;
        std::vector<const char*> uniforms;
    };
    const std::map<std::string, Expected> expected = {
        {"ceiling.xml", {"ceiling", false, 1, {"base", "lightmap"}}},
        {"floor.xml", {"floor", false, 1, {"base", "lightmap"}}},
        {"pooltile.xml", {"pooltile", false, 1, {"base", "lightmap"}}},
        {"project.xml", {"project", false, 1, {"base", "lightmap", "divs", "manip_x", "manip_y"}}},
        {"testmat.xml", {"testmat", false, 2, {"base", "detail", "time"}}},
        {"wall.xml", {"wall", false, 1, {"base", "lightmap"}}},
        {"water.xml",
         {"water", true, 1, {"base", "lightmap", "time", "turbulence", "refraction", "campos"}}},
    };

    LiveValues live;
    TextureManager textures;
    textures.init();
    MaterialManager materials(&textures, live.uniformSources());
    materials.init();
    gltest::drainGLErrors();

    std::vector<std::string> scripts;
    for (const auto& entry : std::filesystem::directory_iterator("data/scripts")) {
        if (entry.path().extension() == ".xml") scripts.push_back(entry.path().filename().string());
    }
    std::sort(scripts.begin(), scripts.end());
    std::vector<std::string> names;
    for (const auto& e : expected) names.push_back(e.first);
    EXPECT_EQ(scripts, names) << "every script needs its expectations here";

    for (const std::string& file : scripts) {
        SCOPED_TRACE(file);
        testing::internal::CaptureStdout();
        Material* m = materials.loadMaterial("data/scripts/" + file).material;
        checkGLError(__FILE__, __LINE__);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(troubleLines(output), std::vector<std::string>()) << output;

        const auto want = expected.find(file);
        if (want == expected.end()) continue;
        EXPECT_EQ(m->name, want->second.name);
        EXPECT_EQ(m->transparent, want->second.transparent);
        EXPECT_FALSE(m->light);
        EXPECT_EQ(m->textures.size(), want->second.textures);  // the lightmap comes with the level
        ASSERT_NE(m->program, nullptr);
        ASSERT_TRUE(m->program->linked) << output;
        for (const char* uniform : want->second.uniforms) {
            EXPECT_NE(glGetUniformLocation(m->program->handle, uniform), -1) << uniform;
        }
    }
    materials.destroy();
    textures.shutdown();
}

using Frame = std::vector<uint8_t>;  // 800 x 600 RGB, bottom row first

// Draws the level from the start with the viewer's fixed GL state.
Frame drawFrame(BspLevel& level) {
    glViewport(0, 0, 800, 600);
    setFixedGLState();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    level.render(Vec3(0, 0, 0));
    Frame frame(800 * 600 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 800, 600, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
    return frame;
}

// Pixels of a window-space rectangle (origin at the top left, as on screen)
// that differ between two frames by more than a little.
int changedPixels(const Frame& a, const Frame& b, int x0, int y0, int w, int h) {
    int changed = 0;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            const size_t i = 3 * (static_cast<size_t>(599 - y) * 800 + x);
            int d = 0;
            for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a[i + c] - b[i + c]));
            changed += d > 8;
        }
    }
    return changed;
}

int clearPixels(const Frame& f) {
    int n = 0;
    for (size_t i = 0; i < f.size(); i += 3) {
        n += std::abs(f[i] - 26) <= 6 && std::abs(f[i + 1] - 51) <= 6 &&
             std::abs(f[i + 2] - 77) <= 6;
    }
    return n;
}

// Window regions of the view from the start: the panel on the far wall and
// the water in the pool below it.
constexpr int kPanel[4] = {290, 165, 220, 140};
constexpr int kWater[4] = {250, 410, 300, 90};

TEST(BasinMaterials, TheLevelFromTheStartFillsTheWindowRegridsThePanelAndMovesTheWater) {
    REQUIRE_GL();
    LevelRig rig;
    LiveValues& live = rig.live;
    BspLevel* level = rig.level.get();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(level->load("data/maps/basin.bsp"));

    const Frame start = drawFrame(*level);
    live.time = 1.0f;
    const Frame later = drawFrame(*level);
    live.divisions = 3;
    const Frame regridded = drawFrame(*level);
    live.wireframe = true;
    const Frame wire = drawFrame(*level);
    const std::string output = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(output.find("GL Error #"), std::string::npos) << output;

    EXPECT_LT(clearPixels(start), 800 * 600 / 50) << "the level should hide the clear colour";
    EXPECT_EQ(changedPixels(start, later, kPanel[0], kPanel[1], kPanel[2], kPanel[3]), 0)
        << "the panel is still while only time passes";
    EXPECT_GT(changedPixels(start, later, kWater[0], kWater[1], kWater[2], kWater[3]),
              kWater[2] * kWater[3] / 10);
    EXPECT_GT(changedPixels(later, regridded, kPanel[0], kPanel[1], kPanel[2], kPanel[3]),
              kPanel[2] * kPanel[3] / 10);
    EXPECT_GT(clearPixels(wire), 800 * 600 / 2)
        << "wireframe fronts leave the clear colour between lines";
}

}  // namespace
