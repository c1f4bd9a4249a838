// Image decoding for textures, kept apart from GL so that tests and the
// fuzzer can feed it any bytes. JPEG files are read by libjpeg-turbo, PNG
// files by libspng and TGA files by stb_image, each file's first bytes
// choosing (TGA has none of its own: what is neither JPEG nor PNG is tried as
// TGA). BMP, PSD, HDR, GIF and DDS files are refused. Pixels are 8-bit with
// the file's own channel count (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA; CMYK
// JPEGs become RGB, 16-bit PNGs 8-bit), rows top to bottom, tightly packed.
//
// The header is read first and an image too large to be a texture is refused
// before any pixel memory is taken: a few hundred bytes of header can claim
// billions of pixels.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct DecodedImage {
    struct FreePixels {
        void operator()(unsigned char* pixels) const;
    };

    std::unique_ptr<unsigned char, FreePixels> pixels;  // width * height * channels bytes
    int width = 0;
    int height = 0;
    int channels = 0;
    std::string error;  // why there are no pixels, one line; empty on success

    bool ok() const { return pixels != nullptr; }
};

// Used when the caller has no GL limit to give (maxSide <= 0).
constexpr int kDefaultMaxImageSide = 8192;
// Whatever the side limit, no image may need more pixel memory than this.
constexpr size_t kMaxImageBytes = size_t(256) * 1024 * 1024;

// maxSide: the largest width or height accepted (GL_MAX_TEXTURE_SIZE).
// Only regular files are read.
DecodedImage decodeImageFile(const std::string& path, int maxSide);
DecodedImage decodeImageMemory(const unsigned char* data, size_t size, int maxSide);
