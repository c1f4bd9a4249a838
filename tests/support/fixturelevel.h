// Pieces of the small fixture levels and file trees that GL tests and the
// end-to-end fixture writer build: the scripts and shaders they write, a
// square face, and two rooms that each see only themselves. Plain records
// and files, no GL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "bsp/bspwriter.h"

// The "lit" material of the fixture levels: data/scripts/lit.xml and the
// shaders/lit.vert and shaders/lit.frag it names, which draw a face's
// lightmap (texture-coordinate set 1, sampler "lightmap") unchanged.
extern const char* const kLitMaterialFiles[3][2];

// Writes each {relative path, text} pair under dir, making the folders.
void writeTextFiles(const std::filesystem::path& dir, const char* const (*files)[2], size_t count);
template <size_t N>
void writeTextFiles(const std::filesystem::path& dir, const char* const (&files)[N][2]) {
    writeTextFiles(dir, files, N);
}

// Appends the four corners and a polygon face of two triangles over them
// (corners 0 1 2 and 0 2 3); returns the face's index.
int32_t addSquareFace(BspWriter& w, const BspVertex (&corners)[4], int32_t texture, int32_t lightmap);

// A lightmap of one colour.
BspLightmap solidLightmap(uint8_t r, uint8_t g, uint8_t b);

// A square at x facing -x (seen from smaller x), spanning y0..y1 and z0..z1,
// its lightmap coordinates at the lightmap's middle; returns its face index.
// Drawn triangles wind so that (B-A)x(C-A) points away from the viewer: the
// viewer's base modelview is a mirror.
int32_t addQuadAtX(BspWriter& w, float x, float y0, float y1, float z0, float z1, int32_t texture,
                   int32_t lightmap);

// Two rooms split by the plane x = 200, each seeing only itself: leaf 0
// (cluster 0, x < 200) lists the first `facesInFirst` faces, leaf 1
// (cluster 1) the others, every face once and in order.
void splitIntoTwoRooms(BspWriter& w, int32_t facesInFirst);
