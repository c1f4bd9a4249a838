// The files a level compiler writes beside a level, made for generated
// levels and written as text: the portal file (bsp/portalfile.h) from a
// level description, and the leak file (bsp/leakfile.h) for a path, so
// tests, fuzz seeds and fixture game folders have them without a compiler.
// The readers' own structs are the description, so what is read can be
// written again.
#pragma once

#include <string>

#include "bsp/leakfile.h"
#include "bsp/portalfile.h"
#include "levelgen/leveldesc.h"

// The level's clusters as a compiler would leave them: the cluster count is
// one more than the highest room cluster; a portal wherever two rooms of
// different clusters touch (the rectangle they share), wound so that its
// right-handed normal points into clusters[1]; a solid face for every piece
// of a room side that touches no other room, wound so that its normal points
// into the room. Faces are the side's pieces as they are, not cut to the
// level's face size. A portal that a sheet of the level lies in is a hint:
// the sheet is the face the designer put there to split the level.
PortalFile levelPortalFile(const LevelDesc& desc);

// A path from the level's spawn point to the middle of the room it stands
// in, at the same height, then straight up through the ceiling to 64 units
// above the solid margin over the highest room: what a compiler would write
// if that ceiling had a hole.
LeakFile spawnLeakPath(const LevelDesc& desc);

// PRT1, the counts of the arrays, then a line per portal ("hint" after the
// clusters of a hint portal) and per face. Numbers are written with 9
// significant digits, which give every float back exactly.
std::string portalFileText(const PortalFile& file);

// A line "x y z" per point.
std::string leakFileText(const LeakFile& file);
