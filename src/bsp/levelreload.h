// Reloading the level on screen from its file, for a level maker who compiles
// it again while looking at it: the new level is loaded beside the old one
// (BspLevel::loadSuccessor, reusing the materials already loaded) and
// replaces it only when it loaded; a file that cannot be read, is damaged or
// half written leaves the old level drawing. Camera, clock and tuning values
// live with the caller and are not touched.
#pragma once

#include <memory>
#include <ostream>
#include <string>

class BspLevel;

// Prints "Level reloaded: PATH, N faces (was M)" when `level` was replaced
// (the old one's lightmap textures, buffers and the level itself freed), or
// "Level reload failed: PATH kept as it was" after the loader's own lines,
// `level` untouched. Needs the GL context current.
bool reloadLevelInPlace(std::unique_ptr<BspLevel>& level, const std::string& path, std::ostream& log);
