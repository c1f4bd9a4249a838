/*
 * Paints square images pixel by pixel from hashed lattice values. valueNoise wraps its lattice
 * indices so that opposite edges continue into each other, and tiledNoise mixes two octaves of it.
 * tileImage uses that mix as grain over a grid of tiles and grout, while noiseImage blends two
 * colours with it. Pixels share no state, so the output depends on the pattern's fields alone.
 */
#include "levelgen/proceduralimages.h"

#include <algorithm>

namespace {

// Unsigned overflow wraps by definition, which keeps the result the same on each platform. The
// shifts carry high bits down into the low 16 that `unit` reads.
uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x27d4eb2du ^ (y + 0x9e3779b9u) * 0x165667b1u ^ seed * 0x85ebca6bu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

float unit(uint32_t h) {
    return static_cast<float>(h & 0xffffu) / 65535.0f;
}

// The second modulo handles negatives: -1 in 8 gives 7. n must be above 0.
int wrap(int i, int n) {
    return ((i % n) + n) % n;
}

// Its slope is 0 at both ends, so neighbouring noise cells join without a crease.
float smooth(float t) {
    return t * t * (3.0f - 2.0f * t);
}

float valueNoise(float x, float y, int cells, uint32_t seed) {
    // The cast truncates towards zero, hence the step down for negatives: -0.3 becomes -1. A whole
    // -2 becomes -3 with fraction 1, which blends fully to the value at -2.
    const int xi = static_cast<int>(x >= 0.0f ? x : x - 1.0f);
    const int yi = static_cast<int>(y >= 0.0f ? y : y - 1.0f);
    const float fx = smooth(x - static_cast<float>(xi)), fy = smooth(y - static_cast<float>(yi));
    auto at = [&](int i, int j) {
        return unit(hash3(static_cast<uint32_t>(wrap(i, cells)),
                          static_cast<uint32_t>(wrap(j, cells)), seed));
    };
    const float top = at(xi, yi) + (at(xi + 1, yi) - at(xi, yi)) * fx;
    const float bottom = at(xi, yi + 1) + (at(xi + 1, yi + 1) - at(xi, yi + 1)) * fx;
    return top + (bottom - top) * fy;
}

uint8_t toByte(float v) {
    return static_cast<uint8_t>(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f);
}

void put(RgbImage& image, int x, int y, const float rgb[3], float scale) {
    uint8_t* px = image.at(x, y);
    for (int c = 0; c < 3; ++c) px[c] = toByte(rgb[c] * scale);
}

}  // namespace

float tiledNoise(float x, float y, int cells, uint32_t seed) {
    // The weights add up to 1, keeping the sum in 0..1. Doubling the cells along with the
    // coordinates gives both octaves the same period.
    return 0.65f * valueNoise(x, y, cells, seed) +
           0.35f * valueNoise(2.0f * x, 2.0f * y, 2 * cells, seed + 1);
}

RgbImage tileImage(const TilePattern& p) {
    RgbImage image(p.size, p.size);
    // At least 1, since wrap divides by it and a tile may be larger than the image.
    const int rowsOfTiles = std::max(p.size / p.tileHeight, 1);
    const int tilesPerRow = std::max(p.size / p.tileWidth, 1);
    for (int y = 0; y < p.size; ++y) {
        const int row = y / p.tileHeight;
        const int inY = y % p.tileHeight;
        for (int x = 0; x < p.size; ++x) {
            // Only odd rows shift. At size 64, width 32 and shift 16, x 0 maps to 48 and x 63 to
            // 47, both in column 1, so a tile split by the image edge keeps one shade.
            const int shifted = wrap(x - (row % 2) * p.rowShift, p.size);
            const int col = shifted / p.tileWidth;
            const int inX = shifted % p.tileWidth;
            const float cloud = tiledNoise(static_cast<float>(x) * 8.0f / p.size,
                                           static_cast<float>(y) * 8.0f / p.size, 8, p.seed);
            // Maps noise 0..1 to a factor around 1: a grain of 0.1 gives 0.9 to 1.1.
            const float grain = 1.0f + p.grain * (2.0f * cloud - 1.0f);
            if (inX < p.groutWidth || inY < p.groutWidth) {
                put(image, x, y, p.groutColor, grain);
                continue;
            }
            const uint32_t id = hash3(static_cast<uint32_t>(wrap(col, tilesPerRow)),
                                      static_cast<uint32_t>(wrap(row, rowsOfTiles)), p.seed + 7);
            float shade = 1.0f + p.tileVariation * (2.0f * unit(id) - 1.0f);
            // A lit upper-left rim and a shaded lower-right rim give each tile
            // a little relief.
            if (inX == p.groutWidth || inY == p.groutWidth) shade *= 1.12f;
            if (inX == p.tileWidth - 1 || inY == p.tileHeight - 1) shade *= 0.82f;
            put(image, x, y, p.tileColor, shade * grain);
        }
    }
    return image;
}

RgbImage noiseImage(const NoisePattern& p) {
    RgbImage image(p.size, p.size);
    for (int y = 0; y < p.size; ++y) {
        for (int x = 0; x < p.size; ++x) {
            const float n = tiledNoise(static_cast<float>(x) * p.cells / p.size,
                                       static_cast<float>(y) * p.cells / p.size, p.cells, p.seed);
            float rgb[3];
            for (int c = 0; c < 3; ++c) rgb[c] = p.dark[c] + (p.light[c] - p.dark[c]) * n;
            put(image, x, y, rgb, 1.0f);
        }
    }
    return image;
}
