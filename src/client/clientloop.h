// The client loop: start-up, the frame loop and shut-down, in that order, on
// the global client state.
#pragma once

#include "client/cameraplacement.h"
#include "math/math3d.h"

struct StartPlan;

// Returns when the loop has ended and shut-down is done. When the window or
// its GL context cannot be brought up, start-up stops there and shut-down
// follows at once.
// The plan names the level, whether textures without a script get level
// materials, and where the camera starts.
// The plan's level bytes are let go once the level has loaded.
void clientLoop(StartPlan& plan);

// Once per frame, after the timer update: WASD movement by the frame's
// delta, and mouse look while capture is on.
void updateCamera();

// Moves the camera to the transform (no pitch) and sets the mouse look's
// angles to match, so looking around carries on from there.
void placeCamera(const Matrix4& transform, float yaw);

// Where the camera stands and looks now, as --camera takes it.
CameraPlacement cameraPlacementNow();
