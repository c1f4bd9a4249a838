// The level maker's lens: what the viewer does for people who build levels
// and study their visibility (clusters, what each sees, hint brushes, the
// compiler's portal and leak files). None of it acts unless its key or
// option is used.
//
//   F8         lock the visible set where the camera is: the level keeps
//              drawing what it draws from there wherever the camera goes,
//              and a box marks the place; F8 again unlocks
//   F9         the next view mode (renderer/viewmode.h)
//   F11        the portal outlines and the leak's path on or off
//   F3         after the workbench's lines, the figures of the next frame:
//              clusters, leaves, faces, triangles, draws, samples per pixel
//   --view M   the view mode from the start
//   a named level's compiler files (bsp/compilerfiles.h): read at start,
//              again on F5 and, with --watch, when they change or go away
//
// The frame loop calls in at the workbench's places (workbench.h), and
// prepareFrame before the frame is drawn, afterFrame once it is, release
// at shut-down while the context is current. The mode and the lock live in
// the level's options, so a level reloaded in place keeps them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bsp/compilerfiles.h"
#include "client/commandline.h"
#include "renderer/overdrawtarget.h"
#include "renderer/samplecounter.h"
#include "system/filewatch.h"

class ClientState;
struct FrameScene;

class Lens {
public:
    void configure(const CommandLine& options);
    void start(ClientState& s);
    // True when the key was one of the lens's own (F8, F9, F11); F3 and F5
    // are the workbench's, which the lens follows.
    bool keyDown(ClientState& s, int32_t key);
    void prepareFrame(FrameScene& scene);
    void afterFrame(ClientState& s);
    void drawInWorld(ClientState& s);
    void endFrame(ClientState& s);
    void release();

private:
    // The compiler's files beside the level read (again), with their lines;
    // a file that was there and is gone says so.
    void readCompilerFiles(ClientState& s);
    void watchCompilerFiles(ClientState& s);

    bool levelNamed_ = false;
    bool watch_ = false;
    bool viewGiven_ = false;
    ViewMode view_ = ViewMode::Normal;
    bool showCompilerFiles_ = false;
    CompilerFiles files_;
    std::vector<OutlineVertex> portalLines_;
    std::vector<OutlineVertex> leakLine_;
    FileWatch compilerWatch_{true};
    bool watchingCompilerFiles_ = false;
    ChangeCoalescer compilerChanges_;
    bool figuresPending_ = false;  // F3: count the next frame's samples and print its figures
    OverdrawTarget overdraw_;
    SampleCounter samples_;
};

// Keys beyond the design's, as Windows virtual-key codes.
constexpr int32_t kKeyLockVisibleSet = 0x77;  // F8
constexpr int32_t kKeyViewMode = 0x78;        // F9
constexpr int32_t kKeyCompilerFiles = 0x7A;   // F11

extern Lens lens;
