// A session, not a first frame: a generated level of a real level's size
// (shaders-1k: some 600 faces in view) drawn with the game's shaders through
// the viewer's own frame (frame.h) a thousand times over, with the shader
// clock standing still, shows at the end exactly the picture it showed after
// ten frames, and raises no GL error on the way. Faults that build up frame
// by frame (a unit, a buffer or a binding that leaks) show here and not in
// tests that draw a frame or two.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bsp/bsplevel.h"
#include "bsp/spawnpoints.h"
#include "capture.h"
#include "client/camera.h"
#include "client/fixedglstate.h"
#include "client/frame.h"
#include "gltestcontext.h"
#include "levelgen/shaderlevel.h"
#include "levelrig.h"
#include "renderer/glsl.h"
#include "scratchworkingdir.h"
#include "system/vfs.h"

namespace {

std::vector<uint8_t> readFrame() {
    std::vector<uint8_t> pixels(800 * 600 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

size_t pixelsDiffering(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    return n;
}

TEST(LongRunGL, FrameAThousandEqualsFrameTen) {
    REQUIRE_GL();
    ScratchWorkingDir scratch("trv-longrun");
    ASSERT_TRUE(scratch.made());
    std::vector<GeneratedFile> files = shaderGameFiles();
    files.push_back(shaderLevelFile("shaders-1k", 2));
    capture([&] { ASSERT_TRUE(writeGeneratedFiles(scratch.path().string(), files)); });
    std::string error;
    ASSERT_TRUE(vfsInit(nullptr, error)) << error;
    struct SearchPathEnd {
        ~SearchPathEnd() { vfsShutdown(); }
    } searchPathEnd;
    ASSERT_TRUE(vfsMountFolder(scratch.path().string(), error)) << error;

    LevelRig rig;
    rig.live.time = 1.25f;  // animations stand still: every frame is alike
    rig.live.curvedSurfaces = true;
    rig.level->options.levelMaterials = true;
    rig.level->options.shaderTime = &rig.live.time;
    bool loaded = false;
    const std::string log = capture([&] { loaded = rig.level->load("maps/shaders-1k.bsp"); }).out;
    ASSERT_TRUE(loaded) << log;
    const std::vector<SpawnPoint> spawns = spawnPoints(entityText(rig.level->data.entities));
    ASSERT_FALSE(spawns.empty());

    glViewport(0, 0, 800, 600);
    setFixedGLState();
    setOpenProjection();
    FrameScene scene;
    scene.level = rig.level.get();
    scene.camera = spawnCamera(spawns[0], 40.0f);
    const int64_t errorsBefore = glErrorCount();
    std::vector<uint8_t> tenth;
    std::string frameLog;
    for (int frame = 1; frame <= 1000; ++frame) {
        ++rig.live.frame;
        frameLog = capture([&] { drawFrame(scene); }).out;
        if (frame == 10) tenth = readFrame();
        ASSERT_EQ(glErrorCount(), errorsBefore) << "frame " << frame << ": " << frameLog;
        gltest::swap();
    }
    const std::vector<uint8_t> last = readFrame();
    EXPECT_GT(rig.level->lastFrame.draws, 0);
    EXPECT_EQ(pixelsDiffering(tenth, last), 0u);
}

}  // namespace
