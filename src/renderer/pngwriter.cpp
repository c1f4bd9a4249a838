#include "renderer/pngwriter.h"

#include <stb/stb_image_write.h>

namespace {

void appendBytes(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    const auto* begin = static_cast<const uint8_t*>(data);
    if (size > 0) bytes->insert(bytes->end(), begin, begin + size);
}

}  // namespace

bool writePng(const std::string& path, const FrameImage& image, WriteMode mode, std::string& error,
              int* errorNumber) {
    if (errorNumber) *errorNumber = 0;
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3) {
        error = "no image to write";
        return false;
    }
    std::vector<uint8_t> png;
    if (stbi_write_png_to_func(appendBytes, &png, image.width, image.height, 3, image.rgb.data(),
                               image.width * 3) == 0) {
        error = "the image could not be encoded";
        return false;
    }
    return writeFileAtomically(path, png.data(), png.size(), mode, error, errorNumber);
}
