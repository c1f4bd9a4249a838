#include "client/fixedglstate.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include "math/math3d.h"

const float kBaseModelview[16] = {0, 0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};

namespace {

constexpr double kFovy = 70.0;
// The aspect stays 4/3 (a float widened to double) whatever the window's
// size: a resized window shows a stretched image.
const double kAspect = static_cast<double>(4.0f / 3.0f);
constexpr double kNear = 1.0;

}  // namespace

void setFixedGLState() {
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClearDepth(1.0);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(kFovy, kAspect, kNear, 2048.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(kBaseModelview);
}

void setOpenProjection() {
    const Matrix4 projection = openPerspectiveMatrix(kFovy, kAspect, kNear);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection.data());
    glMatrixMode(GL_MODELVIEW);
}
