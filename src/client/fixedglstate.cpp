#include "client/fixedglstate.h"

#include <GL/glew.h>
#include <GL/glu.h>

const float kBaseModelview[16] = {0, 0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};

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
