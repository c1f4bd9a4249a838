// Plain decisions of a material reload, without GL: whether a material rebuilt
// from its files may replace the one on screen, and the summary line.
//
// A reload is all or nothing: the rebuilt material is kept only when every
// part of it came out as the script asks; otherwise the material on screen
// keeps its program and textures untouched and the rebuilt parts are freed.
#pragma once

#include <string>
#include <vector>

// How one shader stage of the rebuilt material came out.
struct StageOutcome {
    bool sourceRead = false;  // the source file could be read
    bool compiled = false;
    // The driver can make this kind of shader at all (no geometry shaders
    // without GL_EXT_geometry_shader4, nothing without GLSL). A stage it
    // cannot make is left out at every load, so it fails no reload.
    bool driverSupports = true;
};

struct RebuildOutcome {
    bool scriptRead = false;   // the script parsed, with a document element and children
    std::vector<StageOutcome> stages;
    int programs = 0;          // "shader" elements built
    int programsLinked = 0;
    bool linkingPossible = true;  // false without GLSL: nothing can link
    int texturesNamed = 0;     // "texture" elements with a file (not "external")
    int texturesLoaded = 0;
};

// True when the rebuilt material may replace the one on screen.
bool rebuildSucceeded(const RebuildOutcome& outcome);

// What one reload did: materials replaced, and those kept as they were.
struct ReloadCounts {
    int reloaded = 0;
    int failed = 0;
};

// "Reloaded N materials, M failed": N replaced, M kept as they were.
std::string reloadSummary(int reloaded, int failed);
