// The games' own surface scripts (scripts/*.shader): a sequence of
//
//   textures/base/wall
//   {
//       surfaceparm nodraw
//       { map $lightmap }
//       { map textures/base/wall_d.tga  blendFunc GL_DST_COLOR GL_ZERO }
//   }
//
// Of all that, the viewer needs four facts per surface name: the first stage
// image that is not the lightmap or a built-in image ("$..." or "*..."),
// whether the surface is drawn at all, whether it is see-through, and whether
// it is sky. Everything else is read over and ignored.
//
// The reader takes any bytes: "//" and "/* */" comments, quoted tokens,
// braces that do not balance, tokens without end and binary junk. What is
// sound is kept; each problem is noted with its line. It runs in time linear
// in the text and keeps at most kMaxShaderToken bytes of any token.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr size_t kMaxShaderToken = 1024;
constexpr size_t kMaxShaderProblems = 100;

struct ShaderFileEntry {
    std::string name;        // as written
    std::string image;       // first stage image; empty when none
    bool nodraw = false;     // surfaceparm nodraw
    bool transparent = false;  // surfaceparm trans, or a blendFunc in the first stage
    bool sky = false;        // surfaceparm sky or skyparms
};

struct ShaderFile {
    std::vector<ShaderFileEntry> entries;  // in file order
    std::vector<std::string> problems;     // one line each, with its line number
    size_t moreProblems = 0;               // beyond the first kMaxShaderProblems
};

ShaderFile readShaderFile(const char* text, size_t size);
