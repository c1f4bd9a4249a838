// Small images encoded in memory for decoder and texture tests, so that no
// binary fixtures need to be committed. One translation unit per test
// program includes this, hence the static encoder.
//
// JPEG is left out: the encoder's JPEG path shifts negative integers, which
// the sanitizer build stops at. The JPEG fixtures are small files in
// tests/data/renderer instead.
#pragma once

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <vector>

enum class ImageFormat { Png, Bmp, Tga };

// A pattern in which neighbouring bytes differ, so a skewed row shows.
inline std::vector<unsigned char> testPixels(int width, int height, int channels) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width * height * channels));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 37 + 11);
    return pixels;
}

inline std::vector<unsigned char> encodeImage(ImageFormat format, int width, int height, int channels,
                                              const std::vector<unsigned char>& pixels) {
    std::vector<unsigned char> out;
    auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<unsigned char*>(data);
        static_cast<std::vector<unsigned char>*>(context)->insert(
            static_cast<std::vector<unsigned char>*>(context)->end(), bytes, bytes + size);
    };
    const unsigned char* data = pixels.data();
    switch (format) {
        case ImageFormat::Png:
            stbi_write_png_to_func(append, &out, width, height, channels, data, width * channels);
            break;
        case ImageFormat::Bmp:
            stbi_write_bmp_to_func(append, &out, width, height, channels, data);
            break;
        case ImageFormat::Tga:
            stbi_write_tga_to_func(append, &out, width, height, channels, data);
            break;
    }
    return out;
}

inline std::vector<unsigned char> encodeImage(ImageFormat format, int width, int height, int channels) {
    return encodeImage(format, width, height, channels, testPixels(width, height, channels));
}
