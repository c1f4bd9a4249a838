// One frame as the viewer draws it: the clear, the camera's view on the
// modelview stack, the level from where the camera stands, whatever the
// caller draws in the world beside it, and the GL errors the frame raised,
// drained and counted (glErrorCount in glsl.h). The viewer's loop, trv-bench
// and the long-run tests all call it, so that what is measured and soaked is
// what users run; presenting the frame is the caller's.
//
// Every view mode (renderer/viewmode.h, the level's options.viewMode) is
// drawn here: the level draws the modes that replace its materials itself;
// the overdraw mode draws the level as it is into the overdraw target
// (overdrawtarget.h), whose counts become the picture before what the caller
// draws in the world is drawn over it.
#pragma once

#include <functional>

#include "math/math3d.h"

class BspLevel;
class OverdrawTarget;
class SampleCounter;

struct FrameScene {
    BspLevel* level = nullptr;  // null: the clear alone
    Matrix4 camera;             // the camera's placement in the level
    // Draws the level in place of its own render, from the view point given
    // (a benchmark's baseline renderer); empty: BspLevel::render.
    std::function<void(BspLevel&, const Vec3&)> drawLevel;
    // Drawn after the level with the camera's matrix current; may be empty.
    std::function<void()> inWorld;
    // The caller's, kept between frames; null: the overdraw mode draws the
    // level as the normal one does.
    OverdrawTarget* overdraw = nullptr;
    // When given, counts the samples the level's draws pass (the caller
    // reads the result after the frame).
    SampleCounter* samples = nullptr;
};

// The camera's position: the translation column of its placement.
Vec3 cameraPosition(const Matrix4& camera);

// Leaves the matrices and the matrix mode as it found them (the modelview
// current).
void drawFrame(const FrameScene& scene);
