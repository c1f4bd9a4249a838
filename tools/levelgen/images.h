// Small RGB images and their files: the textures of generated levels are
// written as uncompressed 24-bit TGA, which the texture loader decodes and
// which needs no compression library to write byte-for-byte the same way on
// every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // rows top to bottom, 3 bytes per pixel

    RgbImage(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 0) {}
    uint8_t* at(int x, int y) { return rgb.data() + 3 * (static_cast<size_t>(y) * width + x); }
};

// Type 2 (uncompressed true colour), top-left origin, BGR pixel order.
std::vector<uint8_t> encodeTga(const RgbImage& image);
// The same with an alpha channel (32 bits, BGRA): one alpha byte per pixel,
// in the image's order.
std::vector<uint8_t> encodeTgaWithAlpha(const RgbImage& image, const std::vector<uint8_t>& alpha);
