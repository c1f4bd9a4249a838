// The viewer's command line. Without arguments the viewer opens the bundled
// level exactly as it always has; every option only adds behaviour.
//
//   trv [LEVEL] [--game DIR]... [--spawn K] [--camera X,Y,Z,YAW,PITCH]
//       [--watch] [--design-order] [--time T] [--multipass] [--view MODE]
//       [--shot FILE.png [--frames N]] [--help] [--version]
//
// Parsing only checks the words themselves (unknown options, missing or
// malformed values); whether the level exists or has spawn point K is known
// only once the search path is set up, and is checked there.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "client/cameraplacement.h"
#include "renderer/viewmode.h"

struct CommandLine {
    std::string level;               // empty: the bundled level
    std::vector<std::string> games;  // game folders, in the order given
    int32_t spawn = 0;               // spawn point to start at
    bool spawnGiven = false;         // --spawn was on the command line
    bool cameraGiven = false;        // --camera: start there, whatever the level's starts
    CameraPlacement camera;
    bool watch = false;              // reload materials when their files change
    bool designOrder = false;        // draw every pass in the schedule's order
    bool timeGiven = false;          // --time: the shader clock stands still
    float time = 0.0f;               //   at this many seconds
    bool multipass = false;          // game shaders drawn one stage per draw
    bool viewGiven = false;          // --view: the level shown in that mode from the start
    ViewMode view = ViewMode::Normal;
    std::string shotPath;            // non-empty: render, save this PNG, exit
    int32_t shotFrames = 10;         // frames rendered before the shot
    bool help = false;
    bool version = false;
};

enum class CommandLineResult {
    Run,    // go on with the parsed options
    Help,     // --help: print the usage on standard output, exit 0
    Version,  // --version: print "trv VERSION" on standard output, exit 0
    Error,  // print the problem and the usage on standard error, exit 2
};

// The usage line, without a trailing newline.
const char* commandLineUsage();
// "trv" and the version the program was built as, without a trailing newline.
const char* versionLine();

// Parses argv[1..argc-1]. On Error, `problem` names what is wrong in one line.
CommandLineResult parseCommandLine(int argc, const char* const* argv, CommandLine& out,
                                   std::string& problem);

// The exit status for a command line that stops the program before any
// window: 0 for Help and Version, 2 for Error. Prints the problem and the usage line.
int reportCommandLine(CommandLineResult result, const std::string& problem, std::ostream& out,
                      std::ostream& err);
