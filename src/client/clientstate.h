// The one application object: it owns the window, the message queue, the
// held keys, the timer, the camera and the level, and holds the live values
// the shaders read as uniforms (bound by address, so members never move).
//
// The global instance is constructed before main and destroyed after it.
// Only src/client touches it; lower layers are handed the values they use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bsp/bsplevel.h"
#include "client/input.h"
#include "client/keybits.h"
#include "glcontext/sdlglcontext.h"
#include "math/math3d.h"
#include "renderer/materialmanager.h"
#include "renderer/texturemanager.h"
#include "system/messagequeue.h"
#include "system/timer.h"

class ClientState {
public:
    ClientState() = default;
    ClientState(const ClientState&) = delete;
    ClientState& operator=(const ClientState&) = delete;

    // The members the key and mouse handlers change.
    InputTargets inputTargets();
    // The live values the level reads and writes while it draws.
    LevelDrawSettings levelDrawSettings();

    bool running = true;          // the frame loop runs while set
    TextureManager textureManager;
    // Every material it loads reads the standard uniforms from these members.
    MaterialManager materialManager{
        &textureManager, UniformSources{&time, &frame, &cameraTransform, &manipX, &manipY,
                                        &divisions, &refraction, &turbulence}};
    float time = 0.0f;            // seconds over all frames; "time"
    bool timeFixed = false;       // --time: time stands at fixedTime for the whole run
    float fixedTime = 0.0f;
    int32_t frame = 0;            // frames begun; "frame"
    int32_t manipX = 0;           // pass indices while faces repeat; "manip_x"
    int32_t manipY = 0;           // "manip_y"
    int32_t divisions = 0;        // stepped by Left/Right; "divs"
    float refraction = 0.0f;      // stepped by Up/Down; "refraction"
    float turbulence = 0.0f;      // stepped by Home/End; "turbulence"
    bool wireframe = false;       // toggled by F1
    // Meshes and curved surfaces drawn; toggled by F2. Off for the bundled
    // level, as it has always been drawn; on when a level is named.
    bool curvedSurfaces = false;
    Matrix4 cameraTransform;      // camera placement; "campos" is its translation
    SdlGLContext window;
    MessageQueue messages;        // the window's messages for the frame loop
    KeyBits keys{9};              // 288 codes, more than Windows ever sends
    bool mouseCapture = false;    // mouse look, toggled by the left button
    SdlTimer timer;
    float moveSpeed = 320.0f;         // world units per second
    float mouseSensitivity = 0.002f;  // radians per pixel
    // Created at start-up and freed at shut-down, while the context is still
    // current; a reload swaps in its successor, which takes over the lightmap
    // slot the materials point at.
    std::unique_ptr<BspLevel> level;
    // The search-path name the level was loaded by; reloads read it again
    // and swap the new level in for `level`.
    std::string levelPath;
};

extern ClientState clientState;
