// The live values behind the standard uniforms and a level's draw settings,
// in one object for programs that draw a level outside the viewer (the
// benchmark, tests), starting at the values the viewer starts with. Managers
// and levels hold their addresses: keep the object in place while they live.
#pragma once

#include <cstdint>

#include "bsp/bsplevel.h"
#include "math/math3d.h"
#include "renderer/materialmanager.h"

struct LiveValues {
    float time = 0.0f;
    int32_t frame = 0;
    Matrix4 camera;
    int32_t manipX = 0;
    int32_t manipY = 0;
    int32_t divisions = 2;
    float refraction = 1.0f;
    float turbulence = 0.0f;
    bool wireframe = false;
    bool curvedSurfaces = false;

    UniformSources uniformSources();
    LevelDrawSettings drawSettings();
};
