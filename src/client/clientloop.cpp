#include "client/clientloop.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <iostream>
#include <memory>

#include "client/camera.h"
#include "client/clientstate.h"
#include "client/messageactions.h"

namespace {

// Camera coordinates (x, y, z) to eye coordinates (y, z, -x): the camera's x
// axis points into the screen, y to the right, z up, as in the level.
constexpr float kBaseModelview[16] = {0, 0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};

// Process-wide, outside the client state.
CameraAngles cameraAngles;

void setFixedGLState() {
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClearDepth(1.0);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The aspect stays 4/3 (a float widened to double) whatever the window's
    // size: a resized window shows a stretched image.
    gluPerspective(70.0, static_cast<double>(4.0f / 3.0f), 1.0, 2048.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(kBaseModelview);
}

void setStartValues(ClientState& s) {
    s.turbulence = 0.0f;
    s.frame = 0;
    s.manipX = 0;
    s.refraction = 1.0f;
    s.manipY = 0;
    s.divisions = 2;
    s.time = 0.0f;
}

bool startUp(ClientState& s) {
    // Registered before the window exists, so it hears the first messages.
    s.window.listeners.addListener(&s.messages);
    s.window.setUp();
    if (!s.window.initGL()) return false;
    setFixedGLState();
    setStartValues(s);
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
    }
}

void runFrame(ClientState& s) {
    s.time = static_cast<float>(s.time + s.timer.delta);
    ++s.frame;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    glMultMatrixf(rigidInverse(s.cameraTransform).data());
    glPopMatrix();
    s.window.swapBuffers();
    s.window.pumpOneEvent();
    drainMessages(s);
    s.timer.update();
    updateCamera();
}

void shutDown(ClientState& s) {
    std::cout << "Exiting Main Loop" << std::endl;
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

void clientLoop() {
    ClientState& s = clientState;
    if (startUp(s)) {
        while (s.running) runFrame(s);
    }
    shutDown(s);
}
