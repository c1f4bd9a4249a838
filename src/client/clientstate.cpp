/*
 * Hands parts of the one global state to input handling and, by address, to the level's drawing.
 */
#include "client/clientstate.h"

ClientState clientState;

InputTargets ClientState::inputTargets() {
    return InputTargets{keys, running, divisions, refraction, turbulence, wireframe, mouseCapture, curvedSurfaces};
}

LevelDrawSettings ClientState::levelDrawSettings() {
    return LevelDrawSettings{&wireframe, &divisions, &manipX, &manipY, &curvedSurfaces};
}
