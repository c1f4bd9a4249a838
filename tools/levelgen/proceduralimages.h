// Tileable procedural textures for generated levels: tiled surfaces (bricks,
// floor tiles, pool tiles, ceiling panels) and cloudy noise (water, plaster).
// Built from integer hashes and plain arithmetic only, so every build of the
// generator writes the same bytes.
#pragma once

#include <cstdint>

#include "levelgen/images.h"

struct TilePattern {
    int size = 64;  // square image; tile sizes should divide it to tile
    int tileWidth = 32;
    int tileHeight = 16;
    int rowShift = 0;  // each row of tiles moves right by this much (bricks)
    int groutWidth = 2;
    float tileColor[3] = {0.6f, 0.6f, 0.6f};
    float groutColor[3] = {0.3f, 0.3f, 0.3f};
    float tileVariation = 0.1f;  // brightness spread from tile to tile
    float grain = 0.1f;          // brightness spread of the cloudy noise
    uint32_t seed = 1;
};

struct NoisePattern {
    int size = 64;
    int cells = 8;  // noise lattice cells across the image
    float dark[3] = {0.0f, 0.0f, 0.0f};
    float light[3] = {1.0f, 1.0f, 1.0f};
    uint32_t seed = 1;
};

RgbImage tileImage(const TilePattern& pattern);
RgbImage noiseImage(const NoisePattern& pattern);

// Two octaves of value noise in 0..1 that wraps around every `cells` lattice
// cells; x and y are in lattice units.
float tiledNoise(float x, float y, int cells, uint32_t seed);
