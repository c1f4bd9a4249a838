// The GL state every drawing of a level's passes runs in, set before the
// passes and taken back after them: back faces as lines and culled, fronts
// filled or as lines, alpha blending, and the client arrays for vertices,
// normals and both texture-coordinate sets (units 0 and 1). Restoring leaves
// unit 1's texturing off and unit 0 active for the rest of the frame.
// BspLevel::render and the benchmark's grouped drawing both run in it, so the
// benchmark measures the state the viewer draws with.
#pragma once

#include <cstddef>

void setLevelDrawState(bool wireframeFronts);
void restoreLevelDrawState();

// Points the vertex, normal and both texture-coordinate arrays at BspVertex
// records starting at `base`: an address in client memory, or, with a
// buffer object bound to GL_ARRAY_BUFFER, an offset into it (null: its
// start).
void pointLevelArrays(const void* base);

// A byte offset into the bound buffer object, in the pointer GL's array and
// element calls take for one.
inline const void* bufferOffset(size_t bytes) { return reinterpret_cast<const void*>(bytes); }
