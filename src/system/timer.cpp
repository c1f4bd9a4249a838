/*
 * Divides counter ticks by their frequency; delta is taken before last is overwritten.
 */
#include "system/timer.h"

#include <SDL2/SDL.h>

SdlTimer::SdlTimer() : frequency(static_cast<double>(SDL_GetPerformanceFrequency())) {}

void SdlTimer::update() {
    const double now = static_cast<double>(SDL_GetPerformanceCounter()) / frequency;
    delta = now - last;
    last = now;
}
