/*
 * Checks that the pixel buffer fits the stated size, has libspng encode it into one heap buffer
 * and hands that buffer to the file writer. The path is touched only once encoding has succeeded,
 * and the finished buffer outlives the encoder context that made it, until writePng returns.
 */
#include "renderer/pngwriter.h"

#include <spng.h>

#include <cstdlib>
#include <memory>

namespace {

struct PngEncoder {
    spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
    ~PngEncoder() { spng_ctx_free(context); }
};

// The encoded file, in a buffer the encoder handed over with malloc's memory.
struct FreeBuffer {
    void operator()(void* buffer) const { std::free(buffer); }
};

// Zero with the file in `png`, else the encoder's error code.
int encode(const FrameImage& image, std::unique_ptr<void, FreeBuffer>& png, size_t& size) {
    PngEncoder encoder;
    if (!encoder.context) return SPNG_EMEM;
    int code = spng_set_option(encoder.context, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{};
    header.width = static_cast<uint32_t>(image.width);
    header.height = static_cast<uint32_t>(image.height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    // Each step runs only while code is still 0, so the first failure is the one returned.
    if (code == 0) code = spng_set_ihdr(encoder.context, &header);
    if (code == 0)
        code = spng_encode_image(encoder.context, image.rgb.data(), image.rgb.size(), SPNG_FMT_PNG,
                                 SPNG_ENCODE_FINALIZE);
    if (code != 0) return code;
    // A null buffer must not pass as success, so it becomes SPNG_EMEM when the encoder reports no
    // code of its own.
    png.reset(spng_get_png_buffer(encoder.context, &size, &code));
    return png ? 0 : (code != 0 ? code : SPNG_EMEM);
}

}  // namespace

bool writePng(const std::string& path, const FrameImage& image, WriteMode mode, std::string& error,
              int* errorNumber) {
    if (errorNumber) *errorNumber = 0;
    // The signs are tested first because a negative size would turn huge as size_t. Widening
    // before multiplying keeps the product out of 32-bit arithmetic; a 2 by 2 image needs 12
    // bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3) {
        error = "no image to write";
        return false;
    }
    std::unique_ptr<void, FreeBuffer> png;
    size_t size = 0;
    if (const int code = encode(image, png, size)) {
        error = std::string("the image could not be encoded: ") + spng_strerror(code);
        return false;
    }
    return writeFileAtomically(path, png.get(), size, mode, error, errorNumber);
}
