// Drawing plain colours over what a frame holds, with the fixed-function
// pipeline: markers, outlines and keys that show something about a level
// rather than the level itself. A FlatColour scope puts GL in that state
// and takes every state it changes back when it ends: no program, no
// texture on any unit, no lighting, blending or face culling, faces filled,
// the depth test as asked (LEQUAL; depth writes off unless asked); the line
// width is the drawer's, and taken back too. Colours come from glColor or a
// colour array.
#pragma once

#include <GL/glew.h>

enum class FlatDepth {
    Ignored,  // drawn over everything
    Tested,   // hidden behind what is nearer, writing no depth
    Written,  // hidden behind what is nearer, and hiding what comes after
};

class FlatColour {
public:
    explicit FlatColour(FlatDepth depth);
    ~FlatColour();
    FlatColour(const FlatColour&) = delete;
    FlatColour& operator=(const FlatColour&) = delete;

private:
    GLint program_ = 0;
};
