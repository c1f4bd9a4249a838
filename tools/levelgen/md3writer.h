// Writes .md3 models (IDP3 version 15) for tests, fuzz seeds and generated
// game folders, so no test depends on a binary model nobody can read. The
// description is the reader's own Md3Model; the layout is the one the game's
// tools write: header, frames, tags, then each surface with its header,
// shader record, triangles, texture coordinates and vertices, every offset
// pointing at what follows.
//
// Counts come from the arrays: the model's frames, tagsPerFrame, and per
// surface vertexCount and indices.size() / 3 (its frameCount is not read:
// every surface gets the model's frames). positions and normals are read
// as frames × vertexCount, st as 2 × vertexCount, tags as frames ×
// tagsPerFrame; what is missing is written as zeros. Positions are rounded to
// 1/64 unit (clamped to a short), normals to the nearest two-byte angles, a
// shader record is written only when the shader is not "", and names longer
// than their field are cut (a name that fills it has no NUL). `valid` is not
// read. Damaged files are made by patching the bytes this returns.
#pragma once

#include <cstdint>
#include <vector>

#include "bsp/md3.h"

std::vector<uint8_t> md3Bytes(const Md3Model& model);

// The two bytes (lat, lng) whose md3Normal is nearest n's direction.
void md3NormalBytes(const Vec3& n, uint8_t& lat, uint8_t& lng);
