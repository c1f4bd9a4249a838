// The free-flying camera: WASD movement scaled by the frame time, mouse look
// rebuilt from two accumulated angles, and the camera put at a player start
// or at a place given by numbers.
//
// The camera's state is its transform — column 0 forward (into the screen),
// column 1 screen right, column 2 screen up, column 3 the position — and the
// two angles. Both functions work on explicit values; the frame loop hands
// in the client state's.
#pragma once

#include "bsp/spawnpoints.h"
#include "client/cameraplacement.h"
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

// A camera standing `height` units above the spawn point and looking along
// its angle, level (no pitch): column 0 forward, column 3 the position.
Matrix4 spawnCamera(const SpawnPoint& spawn, float height);
// The spawn point's angle in radians: the yaw mouse look carries on from at
// that camera.
float spawnYaw(const SpawnPoint& spawn);

// The angles mouse look carries on from at a placement: yaw and pitch in
// radians, pitch with mouse look's sign (positive looks down).
CameraAngles placedAngles(const CameraPlacement& placement);
// The camera at a placement, oriented exactly as mouse look rebuilds it from
// placedAngles, so the first captured frame does not jump. With pitch 0 it
// is the camera a player start with the same angle gives.
Matrix4 placedCamera(const CameraPlacement& placement);
// Where a camera stands and looks, in degrees: yaw in [0, 360), pitch in
// [-180, 180), so that whole turns of mouse look print as the view they give.
CameraPlacement cameraPlacement(const Matrix4& transform, const CameraAngles& angles);
