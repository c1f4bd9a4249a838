// What key and mouse-button messages do to the application's values.
//
// The functions act on the values an InputTargets points at — the client
// state's members in the program, locals in tests — and print their lines to
// the stream they are given.
#pragma once

#include <cstdint>
#include <ostream>

#include "client/keybits.h"

struct InputTargets {
    KeyBits& keys;
    bool& running;
    int32_t& divisions;
    float& refraction;
    float& turbulence;
    bool& wireframe;
    bool& mouseCapture;
    bool& curvedSurfaces;
};

// Marks the key held, then: Escape stops the loop, Left/Right step
// divisions, Up/Down refraction and Home/End turbulence (each printing the
// new value), F1 toggles wireframe, F2 curved surfaces and meshes (printing
// "Curved surfaces on" or "Curved surfaces off"). Values are never limited.
void onKeyDown(const InputTargets& targets, int32_t key, std::ostream& out);
void onKeyUp(const InputTargets& targets, int32_t key);
// A left-button press toggles mouse capture and prints the new state;
// releases and other buttons do nothing.
void onMouseButton(const InputTargets& targets, uint32_t buttons, std::ostream& out);
