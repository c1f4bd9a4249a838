// Whether a GLSL program's draws stay where the fixed-function pipeline would
// put them, read from the shader texts alone (no GL). The level renderer asks
// it before it culls a pass by the view frustum or moves a pass past others
// whose screen rectangles it does not overlap.
//
// A wrong "yes" changes pixels, a wrong "no" only costs speed, so the answer
// is "yes" only for forms the reader can follow exactly:
//   - the vertex shader sets gl_Position once, unconditionally, in main's own
//     body, with "gl_Position = ftransform();" or
//     "gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;", and uses no
//     preprocessor directive but #version, #extension and #pragma;
//   - no stage writes memory outside the fragment's own pixel (image stores,
//     atomics, storage buffers) or picks another viewport or layer.
// Anything the reader cannot be sure a driver reads the same way (a
// backslash, a lone carriage return, token pasting, a comment running over
// the end of a directive line, an unterminated comment, sources over 1 MiB)
// is a "no". Mentions in comments count in fragment shaders: with #if groups
// around, drivers disagree on where a comment starts.
#pragma once

#include <vector>

#include "renderer/shaderkind.h"

// One shader object's source as the program was linked with it. source may
// be null.
struct ShaderStageSource {
    ShaderKind kind;
    const char* source;
};

// True when draws with a program linked from exactly these objects put each
// vertex where the fixed-function transform would and write nothing outside
// the pixels their triangles cover. No vertex object means the fixed-function
// transform; more than one is a "no", since one could redefine what the other
// calls. Any geometry or unknown object, or a null source, is a "no".
bool programKeepsPlacement(const std::vector<ShaderStageSource>& stages);

// The two halves; a null source is a "no".
bool vertexSourceKeepsPlacement(const char* source);
bool fragmentSourceStaysInPlace(const char* source);
// Whether a fragment shader leaves each fragment the depth rasterisation
// gave it: the text names no gl_FragDepth (in code or comment alike, since
// only a plain search cannot be misled), and has no backslash or token
// pasting that could build the name. A null source is a "no".
bool fragmentSourceKeepsDepth(const char* source);
// Whether every fragment the shader outputs has alpha exactly 1 and none is
// discarded: main's last statement, in its own body, is
// "gl_FragColor = vec4(..., 1.0);" (GLSL allows no argument past the one
// that fills the last component, so a scalar last argument is alpha), the
// only mention of gl_FragColor, with no return before it; no discard, no
// other output (gl_FragData, user outputs, sample masks), and depth kept as
// fragmentSourceKeepsDepth says. Directives as for vertex shaders.
bool fragmentSourceWritesOpaque(const char* source);
