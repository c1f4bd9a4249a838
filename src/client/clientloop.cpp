#include "client/clientloop.h"

#include <GL/glew.h>

#include <iostream>
#include <memory>
#include <utility>

#include "client/camera.h"
#include "client/clientstate.h"
#include "client/fixedglstate.h"
#include "client/frame.h"
#include "client/lens.h"
#include "client/levelargument.h"
#include "client/messageactions.h"
#include "client/workbench.h"
#include "renderer/glsl.h"
#include "renderer/material.h"

namespace {

// Process-wide, outside the client state.
CameraAngles cameraAngles;

const char* const kTestMaterialPath = "data/scripts/testmat.xml";

void loadTestMaterial(ClientState& s) {
    // A script that could not be read gives a default material the manager
    // does not keep: nothing draws with it, so it goes at once.
    s.materialManager.loadMaterial(kTestMaterialPath);
}

void setStartValues(ClientState& s) {
    s.turbulence = 0.0f;
    s.frame = 0;
    s.manipX = 0;
    s.refraction = 1.0f;
    s.manipY = 0;
    s.divisions = 2;
    s.time = s.timeFixed ? s.fixedTime : 0.0f;
}

bool startUp(ClientState& s, StartPlan& plan) {
    // Registered before the window exists, so it hears the first messages.
    s.window.listeners.addListener(&s.messages);
    s.window.setUp();
    if (!s.window.initGL()) return false;
    s.textureManager.init();
    s.materialManager.init();
    // The level loads its material scripts and lightmaps through both
    // managers, so they come first.
    s.level = std::make_unique<BspLevel>(&s.textureManager, &s.materialManager, s.levelDrawSettings());
    s.level->options.levelMaterials = plan.levelMaterials;
    // A level a user names draws all it holds; the bundled one stays as it
    // always was.
    s.level->options.brushEntities = plan.levelMaterials;
    if (plan.designOrder) s.level->options.drawOrder = LevelDrawOrder::Design;
    s.level->options.multipass = plan.multipass;
    s.level->options.shaderTime = &s.time;
    s.timeFixed = plan.timeFixed;
    s.fixedTime = plan.fixedTime;
    s.curvedSurfaces = plan.curvedSurfaces;
    s.levelPath = plan.levelPath;
    if (plan.levelRead) {
        s.level->load(plan.levelPath, std::move(plan.levelBytes));
        std::vector<uint8_t>().swap(plan.levelBytes);
    } else {
        s.level->load(plan.levelPath);
    }
    loadTestMaterial(s);
    setFixedGLState();
    if (plan.openProjection) setOpenProjection();
    setStartValues(s);
    if (plan.placeCamera) {
        s.cameraTransform = plan.place.camera;
        cameraAngles.yaw = plan.place.yaw;
        cameraAngles.pitch = plan.place.pitch;
    }
    // The first update measures from the counter's origin; the second leaves
    // the short interval that the first frame adds to time.
    s.timer.update();
    s.timer.update();
    return true;
}

void drainMessages(ClientState& s) {
    const InputTargets targets = s.inputTargets();
    while (std::unique_ptr<Message> message = s.messages.pop()) {
        if (applyMessage(*message, &s.window, targets, std::cout) == MessageEffect::FollowWindowSize) {
            glViewport(0, 0, static_cast<GLsizei>(s.window.width), static_cast<GLsizei>(s.window.height));
        }
        const auto* windowMessage = dynamic_cast<const WindowMessage*>(message.get());
        if (windowMessage && windowMessage->type == WindowMessageType::KeyDown) {
            workbench.keyDown(s, windowMessage->key);
            lens.keyDown(s, windowMessage->key);
        }
    }
}

void runFrame(ClientState& s) {
    s.time = s.timeFixed ? s.fixedTime : static_cast<float>(s.time + s.timer.delta);
    ++s.frame;
    FrameScene scene;
    scene.level = s.level.get();
    scene.camera = s.cameraTransform;
    scene.inWorld = [&s] {
        workbench.drawInWorld(s);
        lens.drawInWorld(s);
    };
    lens.prepareFrame(scene);
    drawFrame(scene);
    lens.afterFrame(s);
    workbench.beforeSwap(s);
    s.window.swapBuffers();
    s.window.pumpOneEvent();
    drainMessages(s);
    s.timer.update();
    updateCamera();
    workbench.endFrame(s);
    lens.endFrame(s);
}

void shutDown(ClientState& s) {
    std::cout << "Exiting Main Loop" << std::endl;
    // Materials detach their shader objects by handle, so they go first;
    // everything goes while the context is still current.
    s.materialManager.destroy();
    // Its buffers need the context; no material is left to bind its lightmap
    // slot; and it goes before the texture manager frees the lightmaps it
    // points at.
    s.level.reset();
    lens.release();
    s.textureManager.shutdown();
    s.window.releaseGL();
    s.window.terminate();
    s.window.join();
}

}  // namespace

void updateCamera() {
    ClientState& s = clientState;
    moveCamera(s.cameraTransform, s.keys, s.moveSpeed, s.timer.delta);
    if (!s.mouseCapture) return;
    const MouseOffset offset = s.window.mouseDelta();
    turnCamera(s.cameraTransform, cameraAngles, offset.dx, offset.dy, s.mouseSensitivity);
}

void placeCamera(const Matrix4& transform, float yaw) {
    clientState.cameraTransform = transform;
    cameraAngles.yaw = yaw;
    cameraAngles.pitch = 0.0f;
}

CameraPlacement cameraPlacementNow() { return cameraPlacement(clientState.cameraTransform, cameraAngles); }

void clientLoop(StartPlan& plan) {
    ClientState& s = clientState;
    if (startUp(s, plan)) {
        workbench.start(s);
        lens.start(s);
        while (s.running) runFrame(s);
    }
    shutDown(s);
    // Every GL error is a fault worth a line of its own at the end, where a
    // user or a script reading the output finds it.
    if (glErrorCount() > 0) std::cout << "GL errors: " << glErrorCount() << std::endl;
}
