#include "renderer/imagedecoder.h"

#include <spng.h>
#include <turbojpeg.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "system/vfs.h"

// TGA files, which the game's archives are full of, are read by our own copy
// of stb_image with internal linkage: it is built with our sanitizer and
// fuzzer flags, and cannot clash with the stbi_* symbols the shared library
// exports. Only its TGA reader is compiled in: JPEG and PNG files go to
// libjpeg-turbo and libspng, and nothing else is read.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
// Everything the TGA reader allocates starts zeroed. An uncompressed TGA
// shorter than its header claims has its missing rows left as the allocation
// left them: zeroed, they are black, where they would otherwise show
// whatever the heap held before, different on every load. The same free()
// releases every image's pixels, whichever decoder made them.
#define STBI_MALLOC(size) calloc(1, size)
#define STBI_REALLOC(pointer, size) realloc(pointer, size)
#define STBI_FREE(pointer) free(pointer)
#include <stb/stb_image.h>

void DecodedImage::FreePixels::operator()(unsigned char* pixels) const {
    std::free(pixels);
}

namespace {

using Pixels = std::unique_ptr<unsigned char, DecodedImage::FreePixels>;

bool sizeAcceptable(int width, int height, int channels, int maxSide, std::string& error) {
    if (maxSide <= 0) maxSide = kDefaultMaxImageSide;
    if (width <= 0 || height <= 0 || channels <= 0) {
        error = "empty image";
        return false;
    }
    uint64_t bytes = uint64_t(width) * uint64_t(height) * uint64_t(channels);
    if (width > maxSide || height > maxSide || bytes > kMaxImageBytes) {
        error = "image too large: " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    return true;
}

bool startsWith(const unsigned char* data, size_t size, const char* magic, size_t length) {
    return size >= length && std::memcmp(data, magic, length) == 0;
}

// --- JPEG, by libjpeg-turbo ---

struct JpegDecompressor {
    tjhandle handle = tjInitDecompress();
    ~JpegDecompressor() {
        if (handle) tjDestroy(handle);
    }
    std::string error() const { return std::string("JPEG: ") + tjGetErrorStr2(handle); }
};

void decodeJpeg(const unsigned char* data, size_t size, int maxSide, DecodedImage& image) {
    JpegDecompressor jpeg;
    if (!jpeg.handle) {
        image.error = jpeg.error();
        return;
    }
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(jpeg.handle, data, size, &width, &height, &subsampling, &colorspace) != 0) {
        image.error = jpeg.error();
        return;
    }
    // Cut short inside its headers, a file reads as tables alone.
    if (width <= 0 || height <= 0) {
        image.error = "JPEG: no image in the file";
        return;
    }
    // Grey files stay one channel. The library does not turn CMYK into RGB:
    // such files are decoded as CMYK and converted below.
    const bool grey = colorspace == TJCS_GRAY;
    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    const int channels = grey ? 1 : cmyk ? 4 : 3;
    if (!sizeAcceptable(width, height, channels, maxSide, image.error)) return;
    Pixels pixels(static_cast<unsigned char*>(std::malloc(size_t(width) * size_t(height) * size_t(channels))));
    if (!pixels) {
        image.error = "out of memory";
        return;
    }
    // A warning (data cut short, bytes where a marker should be) fails the
    // file rather than giving a picture part grey; scans are limited so that
    // a small file cannot keep the decoder busy for minutes.
    const int format = grey ? TJPF_GRAY : cmyk ? TJPF_CMYK : TJPF_RGB;
    if (tjDecompress2(jpeg.handle, data, size, pixels.get(), width, 0, height, format,
                      TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
        image.error = jpeg.error();
        return;
    }
    if (cmyk) {
        // Stored the way Adobe's programs write them, each ink inverted: a
        // colour is its channel scaled by K. In place: each RGB pixel lands
        // at or before the CMYK pixel it comes from.
        unsigned char* p = pixels.get();
        const size_t count = size_t(width) * size_t(height);
        for (size_t i = 0; i < count; ++i) {
            const unsigned k = p[4 * i + 3];
            for (int c = 0; c < 3; ++c) p[3 * i + c] = static_cast<unsigned char>((p[4 * i + c] * k + 127) / 255);
        }
    }
    image.pixels = std::move(pixels);
    image.width = width;
    image.height = height;
    image.channels = cmyk ? 3 : channels;
}

// --- PNG, by libspng ---

// Text, colour profiles and the other chunks the decoder keeps, all
// together; far more than any texture carries, far less than a zTXt chunk
// could inflate to.
constexpr size_t kPngChunkCache = size_t(16) * 1024 * 1024;

struct PngDecoder {
    spng_ctx* context = spng_ctx_new(0);
    ~PngDecoder() { spng_ctx_free(context); }
};

std::string pngError(int code) {
    return std::string("PNG: ") + spng_strerror(code);
}

// What to ask the decoder for: the file's own channels, a tRNS chunk made
// alpha. Its grey outputs take only files stored as grey without alpha, so
// grey + alpha files come as they are stored, and 16-bit grey ones come
// host-endian and are narrowed afterwards.
struct PngOutput {
    int format;
    int flags;
    int channels;
    bool wide;  // 16-bit samples to narrow
};

PngOutput pngOutputFor(const spng_ihdr& header, bool transparency) {
    const bool wide = header.bit_depth == 16;
    switch (header.color_type) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
            if (transparency) return {wide ? SPNG_FMT_GA16 : SPNG_FMT_GA8, SPNG_DECODE_TRNS, 2, wide};
            return {wide ? SPNG_FMT_PNG : SPNG_FMT_G8, 0, 1, wide};
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            return {SPNG_FMT_PNG, 0, 2, wide};
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            return {SPNG_FMT_RGBA8, 0, 4, false};
        default:  // RGB or palette
            if (transparency) return {SPNG_FMT_RGBA8, SPNG_DECODE_TRNS, 4, false};
            return {SPNG_FMT_RGB8, 0, 3, false};
    }
}

uint32_t bigEndian32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void decodePng(const unsigned char* data, size_t size, int maxSide, DecodedImage& image) {
    PngDecoder png;
    if (!png.context) {
        image.error = pngError(SPNG_EMEM);
        return;
    }
    const uint32_t side = static_cast<uint32_t>(maxSide > 0 ? maxSide : kDefaultMaxImageSide);
    spng_set_image_limits(png.context, side, side);
    // No chunk can be longer than the file it is in.
    spng_set_chunk_limits(png.context, size, kPngChunkCache);
    spng_set_png_buffer(png.context, data, size);

    spng_ihdr header{};
    int code = spng_get_ihdr(png.context, &header);
    if ((code == SPNG_EUSER_WIDTH || code == SPNG_EUSER_HEIGHT) && size >= 24) {
        // The sizes follow the signature, the header chunk's length and its
        // name.
        image.error = "image too large: " + std::to_string(bigEndian32(data + 16)) + " x " +
                      std::to_string(bigEndian32(data + 20));
        return;
    }
    if (code != 0) {
        image.error = pngError(code);
        return;
    }
    spng_trns transparency{};
    code = spng_get_trns(png.context, &transparency);
    if (code != 0 && code != SPNG_ECHUNKAVAIL) {
        image.error = pngError(code);
        return;
    }
    const PngOutput output = pngOutputFor(header, code == 0);
    const int width = static_cast<int>(header.width);
    const int height = static_cast<int>(header.height);
    if (!sizeAcceptable(width, height, output.channels, maxSide, image.error)) return;
    size_t bytes = 0;
    code = spng_decoded_image_size(png.context, output.format, &bytes);
    if (code != 0) {
        image.error = pngError(code);
        return;
    }
    // 16-bit samples take twice the memory while they are decoded.
    if (bytes > kMaxImageBytes) {
        image.error = "image too large: " + std::to_string(width) + " x " + std::to_string(height);
        return;
    }
    Pixels pixels(static_cast<unsigned char*>(std::malloc(bytes)));
    if (!pixels) {
        image.error = "out of memory";
        return;
    }
    code = spng_decode_image(png.context, pixels.get(), bytes, output.format, output.flags);
    if (code != 0) {
        image.error = pngError(code);
        return;
    }
    if (output.wide) {
        // The high byte of each sample, in place: each byte lands before the
        // sample it comes from.
        unsigned char* p = pixels.get();
        const size_t samples = size_t(width) * size_t(height) * size_t(output.channels);
        for (size_t i = 0; i < samples; ++i) {
            uint16_t sample;
            std::memcpy(&sample, p + 2 * i, sizeof sample);
            p[i] = static_cast<unsigned char>(sample >> 8);
        }
    }
    image.pixels = std::move(pixels);
    image.width = width;
    image.height = height;
    image.channels = output.channels;
}

// --- TGA, by stb_image ---

const char* failureReason() {
    const char* reason = stbi_failure_reason();
    return reason && *reason ? reason : "cannot decode";
}

void decodeTga(const unsigned char* data, size_t size, int maxSide, DecodedImage& image) {
    const int length = static_cast<int>(size);
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        image.error = failureReason();
        return;
    }
    if (!sizeAcceptable(width, height, channels, maxSide, image.error)) return;
    image.pixels.reset(stbi_load_from_memory(data, length, &width, &height, &channels, 0));
    if (!image.pixels) {
        image.error = failureReason();
        return;
    }
    // Checked again against what was decoded, so a header read twice cannot
    // slip past the limit.
    if (!sizeAcceptable(width, height, channels, maxSide, image.error)) {
        image.pixels.reset();
        return;
    }
    image.width = width;
    image.height = height;
    image.channels = channels;
}

// Formats that come with magic bytes but are not read. None of them can be a
// TGA: its second byte, the colour-map type, is 0 or 1.
const char* refusedFormat(const unsigned char* data, size_t size) {
    if (startsWith(data, size, "BM", 2)) return "BMP";
    if (startsWith(data, size, "8BPS", 4)) return "PSD";
    if (startsWith(data, size, "#?", 2)) return "HDR";
    if (startsWith(data, size, "GIF8", 4)) return "GIF";
    if (startsWith(data, size, "DDS ", 4)) return "DDS";
    return nullptr;
}

}  // namespace

DecodedImage decodeImageFile(const std::string& path, int maxSide) {
    // Through the search path, never more than any image may need.
    std::vector<uint8_t> bytes;
    DecodedImage image;
    const VfsStatus status = vfsReadFile(path, bytes, kMaxImageBytes);
    if (status != VfsStatus::Ok) {
        image.error = status == VfsStatus::NotFound || status == VfsStatus::NotRegular ? "cannot open file"
                                                                                        : vfsStatusText(status);
        return image;
    }
    return decodeImageMemory(bytes.data(), bytes.size(), maxSide);
}

DecodedImage decodeImageMemory(const unsigned char* data, size_t size, int maxSide) {
    DecodedImage image;
    if (!data || size == 0 || size > size_t(INT_MAX)) {
        image.error = "no image data";
        return image;
    }
    static const char kPngSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n'};
    if (startsWith(data, size, "\xFF\xD8\xFF", 3)) {
        decodeJpeg(data, size, maxSide, image);
    } else if (startsWith(data, size, kPngSignature, sizeof kPngSignature)) {
        decodePng(data, size, maxSide, image);
    } else if (const char* format = refusedFormat(data, size)) {
        image.error = std::string(format) + " images are not read";
    } else {
        // TGA has no magic bytes: the reader's own header check decides.
        decodeTga(data, size, maxSide, image);
    }
    return image;
}
