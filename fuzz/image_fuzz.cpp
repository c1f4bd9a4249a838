// Feeds arbitrary bytes to the texture image decoder. A decoded image must
// have the size it claims and a channel count a texture can take; every byte
// of it is read so the sanitizer sees an undersized buffer.
#include <cstddef>
#include <cstdint>

#include "renderer/imagedecoder.h"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

// Small enough to keep each run fast, large enough for every format's paths.
constexpr int kMaxSide = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DecodedImage image = decodeImageMemory(data, size, kMaxSide);
    if (!image.ok()) {
        require(!image.error.empty());
        return 0;
    }
    require(image.width > 0 && image.width <= kMaxSide);
    require(image.height > 0 && image.height <= kMaxSide);
    require(image.channels >= 1 && image.channels <= 4);
    const size_t bytes = size_t(image.width) * size_t(image.height) * size_t(image.channels);
    unsigned sum = 0;
    for (size_t i = 0; i < bytes; ++i) sum += image.pixels.get()[i];
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
