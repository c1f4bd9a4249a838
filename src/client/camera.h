// The free-flying camera: WASD movement scaled by the frame time, and mouse
// look rebuilt from two accumulated angles.
//
// The camera's state is its transform — column 0 forward (into the screen),
// column 1 screen right, column 2 screen up, column 3 the position — and the
// two angles. Both functions work on explicit values; the frame loop hands
// in the client state's.
#pragma once

#include "client/keybits.h"
#include "math/math3d.h"

struct CameraAngles {
    float yaw = 0.0f;    // radians about world z; mouse right turns right
    float pitch = 0.0f;  // radians about the camera's y; mouse down looks down; not limited
};

// W beats S along column 0, A beats D along column 1; the two steps add, so a
// diagonal move is faster by the square root of two.
void moveCamera(Matrix4& transform, const KeyBits& keys, float moveSpeed, double delta);

// Adds the mouse offset to the angles and rebuilds the orientation from
// them, keeping the position.
void turnCamera(Matrix4& transform, CameraAngles& angles, float dx, float dy, float sensitivity);
