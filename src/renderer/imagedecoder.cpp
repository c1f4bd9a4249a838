#include "renderer/imagedecoder.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "system/vfs.h"

// Our own copy of the decoder, with internal linkage: it is built with our
// sanitizer and fuzzer flags, and cannot clash with the stbi_* symbols the
// shared library exports. Only the formats textures have always come in;
// the others (GIF above all) add decoder code that hostile files can reach.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
// Everything the decoder allocates starts zeroed. A damaged JPEG can name a
// Huffman or quantisation table it never defines, and the decoder then reads
// that table as its allocation left it: a table of zeros decodes safely, where
// leftover heap bytes send its lookups outside their arrays.
#define STBI_MALLOC(size) calloc(1, size)
#define STBI_REALLOC(pointer, size) realloc(pointer, size)
#define STBI_FREE(pointer) free(pointer)
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_ONLY_PSD
#define STBI_ONLY_HDR
// The decoder copies zero bytes from or to a null buffer on some damaged
// files (an empty first PNG data chunk): harmless, but the sanitizer stops at
// it and would hide real findings while fuzzing.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("nonnull-attribute"))), apply_to = function)
#endif
#include <stb/stb_image.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

void DecodedImage::FreePixels::operator()(unsigned char* pixels) const {
    stbi_image_free(pixels);
}

namespace {

// What the decoder's JPEG path trusts, checked before it sees a file:
// - its Huffman table builder trusts the sixteen code-length counts of a
//   table and writes one entry per code into a 257-entry array: a table
//   claiming more than 256 codes writes past it;
// - its progressive scans trust the spectral selection and successive
//   approximation of each scan header beyond the few it rejects: a refinement
//   that is not one bit below the scan before, or an AC band over several
//   components, sends its bit reader into states it was never written for.
// Such files are refused. The check reads the bytes the way the decoder's
// stream does (zeros past the end) so that it finds every table and scan
// header the decoder could read.
class JpegCheck {
public:
    JpegCheck(const unsigned char* data, size_t size) : data_(data), size_(size) {}

    // Null when the decoder may have the file, else why not.
    const char* problem() {
        pos_ = 0;
        if (marker() != 0xD8) return nullptr;  // not a JPEG: that decoder never runs
        if (!headerSafe()) return kHugeTable;
        // Past the frame header the decoder reads scans whose length only
        // Huffman decoding tells, so every FF C4 pair from here on is taken
        // for a table definition the decoder might reach, and every FF DA
        // pair for a scan header.
        // Real files hold a handful of tables; a file built so that the
        // candidates overlap without end is refused rather than walked.
        const uint64_t budget = 4 * uint64_t(size_) + (1u << 20);
        const size_t frameEnd = pos_;
        for (size_t i = frameEnd; i + 1 < size_; ++i) {
            if (data_[i] != 0xFF || data_[i + 1] != 0xC4) continue;
            pos_ = i + 2;
            if (!huffmanSegmentSafe() || bytesRead_ > budget) return kHugeTable;
        }
        for (size_t i = frameEnd; i + 1 < size_; ++i) {
            if (data_[i] != 0xFF || data_[i + 1] != 0xDA) continue;
            pos_ = i + 2;
            if (!scanHeaderSafe()) return kBadScan;
        }
        return nullptr;
    }

    static constexpr const char* kHugeTable = "corrupt JPEG: Huffman table too large";
    static constexpr const char* kBadScan = "corrupt JPEG: scan parameters out of range";

private:
    static constexpr int kNoMarker = 0xFF;

    int get8() {
        ++bytesRead_;
        int value = pos_ < size_ ? data_[pos_] : 0;
        if (pos_ <= size_) ++pos_;
        return value;
    }

    int get16() {
        int high = get8();
        return (high << 8) | get8();
    }

    void skip(long count) {
        size_t left = size_ + 1 - pos_;
        pos_ += count < 0 || static_cast<unsigned long>(count) > left ? left : static_cast<size_t>(count);
    }

    int marker() {
        int x = get8();
        if (x != 0xFF) return kNoMarker;
        while (x == 0xFF && pos_ <= size_) x = get8();
        return x;
    }

    // The segments before the frame header, walked as the decoder walks
    // them. Any segment the decoder would reject ends the walk: it stops
    // there too.
    bool headerSafe() {
        int m = marker();
        while (m != 0xC0 && m != 0xC1 && m != 0xC2) {
            if (m == 0xC4) {
                if (!huffmanSegmentSafe()) return false;
            } else if (m == 0xDD) {
                if (get16() != 4) return true;
                get16();
            } else if (m == 0xDB) {
                if (!skipQuantisationSegment()) return true;
            } else if ((m >= 0xE0 && m <= 0xEF) || m == 0xFE) {
                int length = get16();
                if (length < 2) return true;
                skip(length - 2);
            } else {
                return true;
            }
            m = marker();
            while (m == kNoMarker) {
                if (pos_ >= size_) return true;
                m = marker();
            }
        }
        progressive_ = m == 0xC2;
        return true;
    }

    // The ranges a scan may have. Sequential frames: the whole band and
    // every bit at once (the band's end is not checked: the decoder takes
    // all 64 coefficients whatever it says, and so do other readers).
    // Progressive frames: a DC scan (band 0 to 0) or an AC band within 1 to
    // 63 of one component; a first pass from bit 13 down at most, each
    // refinement exactly one bit below the pass before it. A header the
    // decoder itself rejects (its length, its component count) is its own
    // to refuse.
    bool scanHeaderSafe() {
        const int length = get16();
        const int components = get8();
        if (components < 1 || components > 4 || length != 6 + 2 * components) return true;
        skip(2 * components);
        const int start = get8();
        const int end = get8();
        const int bits = get8();
        const int high = bits >> 4;
        const int low = bits & 15;
        if (!progressive_) return start == 0 && high == 0 && low == 0;
        if (start > end || end > 63) return false;
        if (start == 0 && end != 0) return false;
        if (start > 0 && components != 1) return false;
        if (low > 13) return false;
        return high == 0 || high == low + 1;
    }

    bool skipQuantisationSegment() {
        int left = get16() - 2;
        while (left > 0) {
            int q = get8();
            int precision = q >> 4;
            if (precision > 1 || (q & 15) > 3) return false;
            skip(precision ? 128 : 64);
            left -= precision ? 129 : 65;
        }
        return left == 0;
    }

    bool huffmanSegmentSafe() {
        int left = get16() - 2;
        while (left > 0) {
            int q = get8();
            if ((q >> 4) > 1 || (q & 15) > 3) return true;  // rejected before any table is built
            int codes = 0;
            for (int i = 0; i < 16; ++i) codes += get8();
            if (codes > 256) return false;
            skip(codes);
            left -= 17 + codes;
        }
        return true;
    }

    const unsigned char* data_;
    size_t size_;
    size_t pos_ = 0;
    uint64_t bytesRead_ = 0;
    bool progressive_ = false;
};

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

const char* failureReason() {
    const char* reason = stbi_failure_reason();
    return reason && *reason ? reason : "cannot decode";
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
    if (const char* problem = JpegCheck(data, size).problem()) {
        image.error = problem;
        return image;
    }
    const int length = static_cast<int>(size);
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        image.error = failureReason();
        return image;
    }
    if (!sizeAcceptable(width, height, channels, maxSide, image.error)) return image;

    image.pixels.reset(stbi_load_from_memory(data, length, &width, &height, &channels, 0));
    if (!image.pixels) {
        image.error = failureReason();
        return image;
    }
    // Checked again against what was decoded, so a format whose header and
    // body disagree cannot slip past the limit.
    if (!sizeAcceptable(width, height, channels, maxSide, image.error)) {
        image.pixels.reset();
        return image;
    }
    image.width = width;
    image.height = height;
    image.channels = channels;
    return image;
}
