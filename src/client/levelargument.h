// What the LEVEL word of the command line names, and where the viewer starts.
//
// LEVEL may be a .bsp file on disk or in the search path; a .pk3 archive,
// whose first map (maps/*.bsp, in name order) is opened; maps/NAME.bsp in the
// search path; or just NAME, for maps/NAME.bsp. Everything is decided before
// any window opens, so a level that cannot be found or a spawn point it does
// not have stops the program with a usage error.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "client/commandline.h"
#include "math/math3d.h"

struct LevelChoice {
    std::string path;                    // the name the level is loaded and logged by
    std::string archive;                 // the .pk3 it came from, or empty
    std::vector<std::string> otherMaps;  // the archive's maps not opened, in name order
};

// Whether the word names an archive (by its extension, in any case).
bool isArchiveName(const std::string& level);

// Resolves LEVEL once the search path is set up (with the archive already
// mounted when LEVEL is one). False with the problem in one line when there is
// no such level.
bool resolveLevelArgument(const std::string& level, LevelChoice& choice, std::string& problem);

// The archive's maps in name order: its maps/*.bsp entries, whatever their case.
std::vector<std::string> archiveMaps(const std::string& archive);

// Where the camera starts: spawn point K of the level's entity text, 40 units
// above it and turned to its angle; the origin when the level has none and no
// point was asked for. False with the problem when spawn point K is missing.
struct StartPlace {
    Matrix4 camera;      // identity: the origin
    float yaw = 0.0f;    // radians, for the mouse look to carry on from
    float pitch = 0.0f;  //   likewise; level at a player start
};
bool chooseStartPlace(const std::string& entityText, int32_t spawn, bool spawnGiven, StartPlace& place,
                      std::string& problem);

// What the viewer opens, decided from the command line before any window.
struct StartPlan {
    std::string levelPath = "data/maps/basin.bsp";
    bool levelMaterials = false;  // a level or game folders were named
    bool curvedSurfaces = false;  // a level was named: draw its curves from the start
    bool openProjection = false;  // a level was named: no far plane (fixedglstate.h)
    bool placeCamera = false;     // start at `place` (a spawn point or --camera) instead of the origin
    bool designOrder = false;     // every pass in the schedule's order (--design-order)
    bool multipass = false;       // game shaders one stage per draw (--multipass)
    bool timeFixed = false;       // --time: the shader clock stands at fixedTime
    float fixedTime = 0.0f;
    StartPlace place;
    std::string archive;                 // the LEVEL archive, or empty
    std::vector<std::string> otherMaps;  // its maps not opened
    // The level file, when choosing the start place read it already: the
    // level then loads from these bytes rather than reading it again.
    bool levelRead = false;
    std::vector<uint8_t> levelBytes;
};

// Sets up the search path (working directory, the LEVEL archive, the game
// folders), finds the level and its start place. Lines about damaged archives
// go to log. False with the problem in one line.
bool planStart(const CommandLine& commandLine, StartPlan& plan, std::ostream& log, std::string& problem);
