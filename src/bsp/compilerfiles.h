// The files a level compiler writes beside a level, found and read for the
// viewer: the portal file (NAME.prt, portalfile.h) and the leak file
// (NAME.lin, leakfile.h), named as the level with its extension changed and
// read through the search path (system/vfs.h) with the readers' caps, and
// the outlines that show them. No GL: drawing the outlines is the caller's.
//
// A file that is not there prints nothing; one that is prints the reader's
// summary line ("Portal file: N portals, C clusters", "Leak file: N points",
// or why it was not read) and its damage line when it has one.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "bsp/leakfile.h"
#include "bsp/portalfile.h"
#include "math/math3d.h"
#include "renderer/viewmode.h"

// The level's name with its extension (after the last dot of its last part)
// replaced by `extension` (".prt"), or appended when it has none.
std::string besideLevel(const std::string& levelPath, const std::string& extension);

struct CompilerFiles {
    bool portalsFound = false;  // a portal file is beside the level (read, or refused)
    PortalFile portals;
    bool leakFound = false;
    LeakFile leak;
};

// Reads both files beside the level, printing their lines on log.
CompilerFiles readCompilerFiles(const std::string& levelPath, std::ostream& log);

// A point of an outline and its colour.
struct OutlineVertex {
    Vec3 at;
    Rgb8 colour;
};

constexpr Rgb8 kPortalColour = {0, 220, 255};
constexpr Rgb8 kHintPortalColour = {255, 150, 0};
constexpr Rgb8 kLeakColour = {255, 30, 30};

// Every portal's closed outline as pairs of points (GL_LINES), hint portals
// in their own colour. Nothing for a refused file.
std::vector<OutlineVertex> portalOutlines(const PortalFile& file);
// The leak's path from its first point to its last, point after point
// (GL_LINE_STRIP). Nothing for a refused file.
std::vector<OutlineVertex> leakPath(const LeakFile& file);
