// The viewer's fixed GL state, set once at start-up: texturing, smooth
// shading, the clear colour and depth, the GL_LEQUAL depth test, the
// projection (70 degrees, aspect 4/3, near 1, far 2048) and the base
// modelview matrix at the bottom of the modelview stack. The benchmark sets
// the same, so that it measures what the viewer draws.
#pragma once

// Camera coordinates (x, y, z) to eye coordinates (y, z, -x): the camera's x
// axis points into the screen, y to the right, z up, as in the level.
extern const float kBaseModelview[16];

// Leaves the modelview matrix current, loaded with kBaseModelview.
void setFixedGLState();
