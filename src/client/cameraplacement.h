// A camera given by numbers, as --camera takes it and F3 prints it:
// "X,Y,Z,YAW,PITCH". The position is in level units; YAW is in degrees about
// the vertical, 0 looking along +x and 90 along +y, as a player start's
// "angle" key reads; PITCH is in degrees, positive looking up.
//
// Text only: camera.h turns a placement into the camera's transform and
// mouse-look angles, and a camera back into a placement.
#pragma once

#include <string>

struct CameraPlacement {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float yaw = 0.0f;    // degrees
    float pitch = 0.0f;  // degrees, positive up
};

// Exactly five finite numbers, each within a float's range, separated by
// single commas, without spaces. False for anything else, `out` untouched.
bool parseCameraPlacement(const std::string& text, CameraPlacement& out);

// The five numbers the way the parser reads them back: at most three
// decimals, no exponent, no trailing zeros, never "-0".
std::string formatCameraPlacement(const CameraPlacement& placement);
