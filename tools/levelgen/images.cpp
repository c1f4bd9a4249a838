/*
 * Turns an RgbImage into the bytes of a TGA file: an 18-byte header, then the uncompressed pixels.
 * The alpha version takes its header from the plain one, changes the depth fields and writes its
 * own pixels.
 */
#include "levelgen/images.h"

std::vector<uint8_t> encodeTga(const RgbImage& image) {
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;  // uncompressed true colour
    // Sizes are 16-bit, low byte first: 300 is stored as 44, 1.
    out[12] = static_cast<uint8_t>(image.width & 0xff);
    out[13] = static_cast<uint8_t>(image.width >> 8);
    out[14] = static_cast<uint8_t>(image.height & 0xff);
    out[15] = static_cast<uint8_t>(image.height >> 8);
    out[16] = 24;
    out[17] = 0x20;  // rows stored top to bottom
    out.reserve(out.size() + image.rgb.size());
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
        out.push_back(image.rgb[i + 2]);
        out.push_back(image.rgb[i + 1]);
        out.push_back(image.rgb[i]);
    }
    return out;
}

std::vector<uint8_t> encodeTgaWithAlpha(const RgbImage& image, const std::vector<uint8_t>& alpha) {
    std::vector<uint8_t> out = encodeTga(image);
    out[16] = 32;
    out[17] = 0x28;  // rows top to bottom, 8 bits of alpha
    // Drops the 24-bit pixels and keeps the header.
    out.resize(18);
    const size_t pixels = image.rgb.size() / 3;
    out.reserve(18 + 4 * pixels);
    for (size_t i = 0; i < pixels; ++i) {
        out.push_back(image.rgb[3 * i + 2]);
        out.push_back(image.rgb[3 * i + 1]);
        out.push_back(image.rgb[3 * i]);
        // Pixels past the end of alpha become opaque.
        out.push_back(i < alpha.size() ? alpha[i] : 255);
    }
    return out;
}
