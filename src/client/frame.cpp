#include "client/frame.h"

#include <GL/glew.h>

#include "bsp/bsplevel.h"
#include "renderer/glsl.h"
#include "renderer/overdrawtarget.h"
#include "renderer/samplecounter.h"

Vec3 cameraPosition(const Matrix4& camera) {
    const Vec4& t = camera.col[3];
    return Vec3(t.x, t.y, t.z);
}

void drawFrame(const FrameScene& scene) {
    bool overdraw = false;
    if (scene.level && scene.level->options.viewMode == ViewMode::Overdraw && scene.overdraw) {
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        overdraw = scene.overdraw->begin(viewport[2], viewport[3]);
    }
    // The overdraw target clears its own; its picture covers the window's.
    if (!overdraw) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    glMultMatrixf(rigidInverse(scene.camera).data());
    if (scene.level) {
        // Visibility is taken from where the camera is, so it follows the
        // camera from cluster to cluster.
        const Vec3 eye = cameraPosition(scene.camera);
        const bool counting = scene.samples && scene.samples->begin();
        if (scene.drawLevel)
            scene.drawLevel(*scene.level, eye);
        else
            scene.level->render(eye);
        if (counting) scene.samples->end();
    }
    if (overdraw) scene.overdraw->markOverlays();
    if (scene.inWorld) scene.inWorld();
    glPopMatrix();
    if (overdraw) scene.overdraw->present();
    // Calls that are not checked where they are made (the drawing paths
    // check once a frame) leave their errors queued: here they are printed
    // and counted, whatever raised them.
    checkGLError(__FILE__, __LINE__);
}
