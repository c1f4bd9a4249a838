// The frame timer: seconds between the two most recent updates.
//
// The frame loop updates it once per frame and adds `delta` to the shader
// time; the camera scales its movement by the same `delta`. Until the first
// update `delta` is 1.0; the first update measures from the counter's origin,
// so callers update twice before relying on it.
#pragma once

class Timer {
public:
    virtual ~Timer() = default;
    virtual void update() = 0;

    double delta = 1.0;  // seconds between the last two updates
    double last = 0.0;   // seconds on the counter's time base at the last update
};

// Built on SDL's high-resolution performance counter; works without SDL_Init.
class SdlTimer : public Timer {
public:
    SdlTimer();
    void update() override;

    double frequency;  // counter ticks per second, read once
};
