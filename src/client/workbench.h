// The shader workbench: what the viewer does for people who try materials
// and shaders on a level. None of it acts unless its key or option is used.
//
//   F4        entity view on or off: a box at every entity with an origin
//   F5        reload the level from its file, then every material it uses and
//             the test material, in place (camera, time, frame count and
//             tuning values stay)
//   F6 / F7   move the camera to the next / previous player start
//   F12       save the frame on screen as screenshots/trv-NNNN.png
//   F3        print the frame statistics line, then the camera as --camera
//             takes it
//   --watch   reload by itself when a file a material is made from changes,
//             and reload the level when its file (or its archive) changes
//   --shot F  render --frames N frames (default 10), save the last to F, exit
//
// The frame loop calls in at five places: start (after start-up), keyDown
// (for each key-down it drains), drawInWorld (after the level, with the
// camera's matrix), beforeSwap (the frame is drawn, not yet shown) and
// endFrame (after the timer update).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "bsp/levelentities.h"
#include "client/commandline.h"
#include "client/framestats.h"
#include "system/filewatch.h"

class ClientState;

class Workbench {
public:
    void configure(const CommandLine& options);
    void start(ClientState& s);
    // True when the key was one of the workbench's (F3 to F7, F12).
    bool keyDown(ClientState& s, int32_t key);
    void drawInWorld(ClientState& s);
    void beforeSwap(ClientState& s);
    void endFrame(ClientState& s);
    // main's exit status: non-zero when --shot could not write its file.
    int exitStatus() const { return exitStatus_; }
    // Every material the level uses and the test material, reloaded; prints
    // "Reloaded N materials, M failed".
    void reload(ClientState& s);
    // The level read again from its file (levelreload.h); on success the
    // entity markers follow it and the watched files are brought up to date.
    void reloadLevel(ClientState& s);
    // Camera to the next (+1) or previous (-1) player start; prints
    // "Spawn point K of N", K counted from 0 as --spawn counts.
    void tourSpawns(ClientState& s, int step);

private:
    void watchSources(ClientState& s);
    void watchLevel(ClientState& s);
    // The level's entities; keeps their markers for the entity view.
    LevelEntities readEntities(ClientState& s);

    bool watch_ = false;
    std::string shotPath_;
    int32_t shotFrames_ = 10;
    int exitStatus_ = 0;
    bool screenshotPending_ = false;
    int32_t framesDrawn_ = 0;
    FileWatch fileWatch_;
    bool watching_ = false;
    ChangeCoalescer changes_;
    // The level's own file, watched apart from the materials' so that a new
    // level does not reload every material, nor a material the level.
    FileWatch levelWatch_;
    bool watchingLevel_ = false;
    ChangeCoalescer levelChanges_;
    std::string levelArchive_;  // the archive the level is read from, or empty
    std::set<std::string> sourceArchives_;  // archives the materials' files are read from
    FrameTimes frameTimes_;
    bool levelNamed_ = false;
    bool showEntities_ = false;
    std::vector<EntityMarker> entityMarkers_;
    int32_t spawn_ = -1;  // the player start the camera was last put at; -1: none yet
};

// Keys beyond the design's, as Windows virtual-key codes.
constexpr int32_t kKeyFrameStats = 0x72;  // F3
constexpr int32_t kKeyEntities = 0x73;    // F4
constexpr int32_t kKeyReload = 0x74;      // F5
constexpr int32_t kKeyNextSpawn = 0x75;   // F6
constexpr int32_t kKeyPrevSpawn = 0x76;   // F7
constexpr int32_t kKeyScreenshot = 0x7B;  // F12

extern Workbench workbench;
