// The bundled level "basin": a main hall with a sunken pool and a "project"
// panel on its far wall, a corridor bent twice, and a second hall that the
// main hall cannot see. The viewer starts at the world origin in the main
// hall, looking along +x over the pool at the panel.
#pragma once

#include <vector>

#include "levelgen/generatedfiles.h"
#include "levelgen/leveldesc.h"

LevelDesc basinLevel();

// data/maps/basin.bsp, its portal file (portalwriter.h; the doorway from the
// main hall to the corridor is a hint portal) and the images its material
// scripts name, in the order they are written.
std::vector<GeneratedFile> basinFiles();

// Points inside the rooms, for tests that walk the tree.
constexpr int kBasinMainHallPoint[3] = {0, 0, 0};
constexpr int kBasinSecondHallPoint[3] = {832, 1024, 64};
