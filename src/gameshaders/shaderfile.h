// The games' own surface scripts (scripts/*.shader): a sequence of
//
//   textures/base/wall
//   {
//       surfaceparm nodraw
//       { map $lightmap }
//       { map textures/base/wall_d.tga  blendFunc GL_DST_COLOR GL_ZERO }
//   }
//
// each read into a GameShader (gameshader.h). Keywords are matched without
// regard to case; a directive's arguments are the words on its line, and
// words left over once a directive has what it needs start the next one (as
// in the second stage above). Keywords of map compilers and editors are read
// over silently: q3map_*, qer_*, surfaceparm other than nodraw, trans and
// sky, tessSize, light, nopicmip, nomipmaps, entityMergable, fogOnly.
// Everything else that is not understood - an unknown keyword, arguments
// missing, not numbers or not among a keyword's names, and what lies beyond
// the caps of gameshader.h - is skipped with the rest of its line and
// counted by keyword; the shader is kept with what was sound.
//
// The reader takes any bytes: "//" and "/* */" comments, quoted tokens,
// braces that do not balance, tokens without end and binary junk. Syntax
// problems are noted with their line. It runs in time linear in the text and
// keeps at most kMaxShaderToken bytes of any token.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "gameshaders/gameshader.h"

constexpr size_t kMaxShaderToken = 1024;
constexpr size_t kMaxShaderProblems = 100;
// No real file comes near these; they bound what junk can make the reader keep.
constexpr size_t kMaxShadersPerFile = 65536;
constexpr size_t kMaxSkippedKeywords = 64;  // distinct keywords kept in `skipped`
constexpr size_t kMaxSkippedKeywordBytes = 64;

struct ShaderFile {
    std::vector<GameShader> shaders;    // in file order; names not empty
    std::vector<std::string> problems;  // one line each, with its line number
    size_t moreProblems = 0;            // beyond the first kMaxShaderProblems
    // The keywords skipped (lower case, cut to kMaxSkippedKeywordBytes), each
    // with how often, in the order first met. "stage", "tcmod", "animmap",
    // "deformvertexes" and "shader" also count what lay beyond their caps,
    // "{" a block inside a stage.
    std::vector<std::pair<std::string, size_t>> skipped;
    size_t moreSkipped = 0;  // skipped directives of keywords beyond kMaxSkippedKeywords
};

ShaderFile readShaderFile(const char* text, size_t size);

// "Shader file FILENAME: skipped KEYWORD (N), KEYWORD (N)", the first 20
// keywords and then "and K more" for the skipped directives not listed;
// empty when nothing was skipped.
std::string skippedKeywordsLine(const std::string& fileName, const ShaderFile& file);
