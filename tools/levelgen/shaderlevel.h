// Game-shader variants of the scaling levels, for measuring and testing the
// drawing of the game's shaders: the grid level (gridlevel.h) with its
// textures named after shaders of one generated scripts/generated.shader,
// and no material scripts of their own. The 60 shaders have several stages
// each (lightmap, image, glow added, filtered or blended), animations
// (tcMod scroll, rotate, turb, stretch, scale; rgbGen and alphaGen waves;
// animMap), alpha tests, a sky with a far box and a cloud layer, and a fog
// whose volume (a box around the spawn room and the room it looks into, up
// to knee height) holds the faces that reach into it.
//
// The files form a game folder: maps/NAME.bsp (and, when asked for, the
// portal and leak files beside it), scripts/generated.shader,
// textures/gen/*.tga and env/gensky_*.tga, opened as
//   trv --game DIR maps/NAME.bsp
// Built from integer arithmetic and the procedural images only, so every
// run writes the same bytes.
#pragma once

#include <string>
#include <vector>

#include "levelgen/generatedfiles.h"

constexpr int kGeneratedShaderCount = 60;
// The shaders of note by name.
extern const char* const kGeneratedSkyShader;
extern const char* const kGeneratedFogShader;

// maps/NAME.bsp: a grid of roomsPerSide x roomsPerSide rooms.
GeneratedFile shaderLevelFile(const std::string& name, int roomsPerSide);

// maps/NAME.prt and maps/NAME.lin beside that level (portalwriter.h): its
// portals, and a leak path from the spawn point up through its room's
// ceiling.
std::vector<GeneratedFile> shaderLevelCompilerFiles(const std::string& name, int roomsPerSide);

// The shader file and the images, shared by every such level.
std::vector<GeneratedFile> shaderGameFiles();
