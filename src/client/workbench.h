// The shader workbench: what the viewer does for people who try materials
// and shaders on a level. None of it acts unless its key or option is used.
//
//   F5        reload every material the level uses and the test material, in
//             place (camera, time, frame count and tuning values stay)
//   F12       save the frame on screen as screenshots/trv-NNNN.png
//   F3        print the frame statistics line
//   --watch   reload by itself when a file a material is made from changes
//   --shot F  render --frames N frames (default 10), save the last to F, exit
//
// The frame loop calls in at four places: start (after start-up), keyDown
// (for each key-down it drains), beforeSwap (the frame is drawn, not yet
// shown) and endFrame (after the timer update).
#pragma once

#include <cstdint>
#include <string>

#include "client/commandline.h"
#include "system/filewatch.h"
#include "client/framestats.h"

class ClientState;

class Workbench {
public:
    void configure(const CommandLine& options);
    void start(ClientState& s);
    // True when the key was one of the workbench's (F3, F5, F12).
    bool keyDown(ClientState& s, int32_t key);
    void beforeSwap(ClientState& s);
    void endFrame(ClientState& s);
    // main's exit status: non-zero when --shot could not write its file.
    int exitStatus() const { return exitStatus_; }
    // Every material the level uses and the test material, reloaded; prints
    // "Reloaded N materials, M failed".
    void reload(ClientState& s);

private:
    void watchSources(ClientState& s);

    bool watch_ = false;
    std::string shotPath_;
    int32_t shotFrames_ = 10;
    int exitStatus_ = 0;
    bool screenshotPending_ = false;
    int32_t framesDrawn_ = 0;
    FileWatch fileWatch_;
    bool watching_ = false;
    ChangeCoalescer changes_;
    FrameTimes frameTimes_;
};

// Keys beyond the design's, as Windows virtual-key codes.
constexpr int32_t kKeyFrameStats = 0x72;  // F3
constexpr int32_t kKeyReload = 0x74;      // F5
constexpr int32_t kKeyScreenshot = 0x7B;  // F12

extern Workbench workbench;
