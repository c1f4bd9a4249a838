// The smaller images of a texture's mipmap chain, made on the CPU from the
// decoded image, so that they can be made on the worker that decoded it:
// asking GL to make them (glGenerateMipmap) renders every level on the GL
// thread, which on a software rasteriser costs more than decoding did.
//
// Each level halves the one before (sizes rounded down, never below 1) down
// to 1 x 1, every pixel the rounded mean of the 2 x 2 (or 2 x 1) pixels it
// covers; a last odd row or column is left out, as GL's own halving does.
// Rows are tightly packed, top to bottom, with the image's channel count.
#pragma once

#include <cstdint>
#include <vector>

struct MipLevel {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * channels bytes
};

// Levels 1, 2, ... of the chain (level 0 being the image itself); none for a
// 1 x 1 image or one that is not a valid image (no pixels, sides or channels
// out of range).
std::vector<MipLevel> mipChain(const uint8_t* pixels, int width, int height, int channels);
