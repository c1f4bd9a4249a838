// The viewer's fixed GL state, set once at start-up: texturing, smooth
// shading, the clear colour and depth, the GL_LEQUAL depth test, the
// projection (70 degrees, aspect 4/3, near 1, far 2048) and the base
// modelview matrix at the bottom of the modelview stack. The benchmark sets
// the same, so that it measures what the viewer draws.
//
// A level someone names is drawn without a far plane (setOpenProjection):
// real levels reach far beyond 2048 units, and their skies are wherever the
// sky surfaces are. The bundled level keeps the projection it always had.
#pragma once

// Camera coordinates (x, y, z) to eye coordinates (y, z, -x): the camera's x
// axis points into the screen, y to the right, z up, as in the level.
extern const float kBaseModelview[16];

// Leaves the modelview matrix current, loaded with kBaseModelview.
void setFixedGLState();

// The projection of setFixedGLState with its far plane moved to infinity
// (openPerspectiveMatrix); leaves the modelview matrix current.
void setOpenProjection();
