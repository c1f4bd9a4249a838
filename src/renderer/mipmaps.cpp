/*
 * Builds a mipmap chain by halving repeatedly, each level computed from the one before it and not
 * from the full image.
 */
#include "renderer/mipmaps.h"

#include <cstddef>

namespace {

MipLevel halve(const uint8_t* from, int width, int height, int channels) {
    MipLevel level;
    level.width = width > 1 ? width / 2 : 1;
    level.height = height > 1 ? height / 2 : 1;
    level.pixels.resize(size_t(level.width) * size_t(level.height) * size_t(channels));
    // Along a side of 1 the same row or column is read twice.
    const size_t dx = width > 1 ? size_t(channels) : 0;
    // Byte steps to the right and lower neighbours; a 5 x 4 RGB image has dx 3 and dy 15.
    const size_t dy = height > 1 ? size_t(width) * size_t(channels) : 0;
    uint8_t* out = level.pixels.data();
    for (int y = 0; y < level.height; ++y) {
        const size_t sy = size_t(height > 1 ? 2 * y : 0);
        for (int x = 0; x < level.width; ++x) {
            const size_t sx = size_t(width > 1 ? 2 * x : 0);
            const uint8_t* p = from + (sy * size_t(width) + sx) * size_t(channels);
            for (int c = 0; c < channels; ++c)
                *out++ = static_cast<uint8_t>((p[c] + p[dx + c] + p[dy + c] + p[dx + dy + c] + 2) / 4);
        }
    }
    return level;
}

}  // namespace

std::vector<MipLevel> mipChain(const uint8_t* pixels, int width, int height, int channels) {
    std::vector<MipLevel> chain;
    if (!pixels || width < 1 || height < 1 || channels < 1 || channels > 4) return chain;
    const uint8_t* from = pixels;
    // Ends when both sides are 1: 5 x 3 gives 2 x 1, then 1 x 1.
    while (width > 1 || height > 1) {
        chain.push_back(halve(from, width, height, channels));
        width = chain.back().width;
        height = chain.back().height;
        // Points into the level's own heap buffer, which stays put when the chain grows and moves
        // its elements.
        from = chain.back().pixels.data();
    }
    return chain;
}
