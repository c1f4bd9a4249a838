/*
 * Checks the image decoder against inputs whose pixels or damage are known in advance. Helpers
 * write TGA headers by hand, make JPEGs and PNGs with the encoders of libjpeg-turbo and libspng,
 * and cut, join or patch finished files so that a sound one turns into one with a chosen fault.
 * The tests hand these bytes to the decoder through a file or straight from memory, together with
 * a limit on the side length in pixels. A decoded image is then held against the expected size,
 * channel count and pixels, and a refused one against the start of its error line.
 */
#include "renderer/imagedecoder.h"

#include <gtest/gtest.h>
#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scratchdir.h"
#include "testdata.h"
#include "testimages.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A file that cannot be opened gives an empty vector and no error.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fills in the 18 bytes that start a TGA. Sizes are stored low byte first: 60000 is 0xEA60 and
// becomes 0x60, 0xEA. Type 2 means uncompressed colour and type 10 run-length coded colour. A
// descriptor of 0 means that rows run from the bottom up.
Bytes tgaHeader(int width, int height, int bitsPerPixel, int imageType = 2, int descriptor = 0) {
    Bytes header(18, 0);
    header[2] = static_cast<unsigned char>(imageType);
    header[12] = static_cast<unsigned char>(width & 0xFF);
    header[13] = static_cast<unsigned char>(width >> 8);
    header[14] = static_cast<unsigned char>(height & 0xFF);
    header[15] = static_cast<unsigned char>(height >> 8);
    header[16] = static_cast<unsigned char>(bitsPerPixel);
    header[17] = static_cast<unsigned char>(descriptor);
    return header;
}

// Shortens a copy to size bytes. The minimum keeps a size beyond the end from growing the data
// with zeros.
Bytes cut(Bytes bytes, size_t size) {
    bytes.resize(std::min(size, bytes.size()));
    return bytes;
}

Bytes joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A JPEG made by libjpeg-turbo's own encoder: quality 95, no subsampling.
Bytes compressJpeg(const Bytes& pixels, int width, int height, int pixelFormat) {
    tjhandle compressor = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Grey input has no colour planes and needs its own setting. For the rest, 4:4:4 keeps colour
    // at full resolution, so that neighbouring pixels are not averaged and the known values
    // survive within the tolerance.
    const int subsampling = pixelFormat == TJPF_GRAY ? TJSAMP_GRAY : TJSAMP_444;
    Bytes jpeg;
    // With out still null, the library allocates the buffer itself, which is why tjFree releases
    // it. A pitch of 0 means rows without padding. If anything fails, the result stays empty, and
    // the test of known pixels checks for that before decoding.
    if (compressor && tjCompress2(compressor, pixels.data(), width, 0, height, pixelFormat, &out, &size,
                                  subsampling, 95, 0) == 0)
        jpeg.assign(out, out + size);
    tjFree(out);
    if (compressor) tjDestroy(compressor);
    return jpeg;
}

// A PNG made by libspng's encoder from samples as the file stores them: one
// value per sample, packed to the bit depth (16-bit ones host-endian, as the
// encoder takes them).
struct PngSource {
    int colorType;
    int depth;
    std::vector<int> samples;
    // When this is empty, no palette chunk is written.
    std::vector<spng_plte_entry> palette = {};
    // The transparency data below is written only when this is set.
    bool transparency = false;
    spng_trns trns = {};
};

Bytes encodePng(int width, int height, const PngSource& source) {
    // Counts the samples that make up one pixel. Plain grey and palette images both store a single
    // one.
    const int perPixel = source.colorType == SPNG_COLOR_TYPE_TRUECOLOR         ? 3
                         : source.colorType == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? 4
                         : source.colorType == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2
                                                                               : 1;
    // Each row starts on a new byte, so its bits are rounded up: 3 grey pixels of 2 bits take 6
    // bits, and (6 + 7) / 8 gives 1 byte.
    const size_t rowBytes = (size_t(width) * perPixel * source.depth + 7) / 8;
    Bytes raw(rowBytes * height, 0);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width * perPixel; ++i) {
            const int value = source.samples[size_t(y) * width * perPixel + i];
            unsigned char* row = raw.data() + y * rowBytes;
            if (source.depth == 16) {
                const uint16_t sample = static_cast<uint16_t>(value);
                std::memcpy(row + 2 * i, &sample, 2);
            } else {
                const int bit = i * source.depth;
                // Samples narrower than a byte fill it from the high bits down. At depth 2 the
                // samples 0, 1, 2 are shifted by 6, 4 and 2, which gives 0x18. At depth 8 the
                // shift is 0. The buffer starts out zeroed because the bits are only ever added
                // with OR.
                row[bit / 8] |= static_cast<unsigned char>(value << (8 - source.depth - bit % 8));
            }
        }
    spng_ctx* encoder = spng_ctx_new(SPNG_CTX_ENCODER);
    // Must be set before encoding: it makes the encoder keep the finished file in memory, where
    // spng_get_png_buffer can fetch it.
    spng_set_option(encoder, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                     static_cast<uint8_t>(source.depth), static_cast<uint8_t>(source.colorType), 0, 0, 0};
    spng_set_ihdr(encoder, &header);
    // The header is already set at this point, and the palette has to go in before the
    // transparency, because for a palette image libspng refuses alpha values that have no palette
    // to belong to.
    if (!source.palette.empty()) {
        spng_plte plte{};
        plte.n_entries = static_cast<uint32_t>(source.palette.size());
        std::copy(source.palette.begin(), source.palette.end(), plte.entries);
        spng_set_plte(encoder, &plte);
    }
    // The source is const but the library takes a plain pointer, so it gets a copy.
    spng_trns trns = source.trns;
    if (source.transparency) spng_set_trns(encoder, &trns);
    Bytes png;
    if (spng_encode_image(encoder, raw.data(), raw.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
        size_t size = 0;
        int error = 0;
        // The buffer now belongs to the caller, which copies it and releases it with free. A
        // failed encode skips this block and returns an empty vector.
        void* buffer = spng_get_png_buffer(encoder, &size, &error);
        if (buffer) png.assign(static_cast<unsigned char*>(buffer), static_cast<unsigned char*>(buffer) + size);
        std::free(buffer);
    }
    spng_ctx_free(encoder);
    return png;
}

// The PNG with the sizes in its header changed, the header's checksum made
// to match so that only the sizes are wrong.
Bytes pngClaiming(Bytes png, uint32_t width, uint32_t height) {
    // A PNG opens with 8 bytes of signature, then the header chunk's length and name, 4 bytes
    // each. The width is therefore at byte 16 and the height at byte 20, both with the high byte
    // first. The input must be a whole PNG at least through byte 32, since nothing here checks its
    // length.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<unsigned char>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
    }
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 12; i < 29; ++i) {  // the chunk's name and data
        crc ^= png[i];
        // One bit of CRC-32 per step. The term 0u - (crc & 1) is all ones when the lowest bit is
        // set and 0 otherwise, so the polynomial is applied only when that bit is set.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFF;
    // The checksum directly follows the 17 bytes it covers, at 29 to 32, high byte first.
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    return png;
}

// The JPEG with the sizes in its frame header changed.
Bytes jpegClaiming(Bytes jpeg, int width, int height) {
    // Starts behind the two-byte start marker and looks for the first baseline (0xC0) or
    // progressive (0xC2) frame marker. After the marker come two bytes of length and one of
    // precision, so the height sits at offset 5 and the width at offset 7, high byte first. The
    // loop bound keeps these writes inside the data, and a file without such a marker comes back
    // unchanged.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<unsigned char>(height >> 8);
            jpeg[i + 6] = static_cast<unsigned char>(height & 0xFF);
            jpeg[i + 7] = static_cast<unsigned char>(width >> 8);
            jpeg[i + 8] = static_cast<unsigned char>(width & 0xFF);
            break;
        }
    }
    return jpeg;
}

TEST(ImageDecoder, DecodesEachFormatWithItsOwnChannelCount) {
    ScratchDir dir;
    const int width = 5, height = 3;  // odd row lengths on purpose
    for (ImageFormat format : {ImageFormat::Png, ImageFormat::Tga}) {
        for (int channels = 1; channels <= 4; ++channels) {
            SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(format) << ", " << channels
                                            << " channels");
            Bytes pixels = testPixels(width, height, channels);
            std::string file = dir.write("image", encodeImage(format, width, height, channels, pixels));

            DecodedImage image = decodeImageFile(file, 64);
            ASSERT_TRUE(image.ok()) << image.error;
            EXPECT_EQ(image.width, width);
            EXPECT_EQ(image.height, height);
            EXPECT_EQ(image.channels, channels);
            EXPECT_TRUE(image.error.empty());
            EXPECT_EQ(Bytes(image.pixels.get(), image.pixels.get() + pixels.size()), pixels);
        }
    }

    // JPEG, baseline and progressive, in colour and grey.
    const struct {
        const char* file;
        int channels;
    } jpegs[] = {{"tiny.jpg", 3}, {"tiny-grey.jpg", 1}, {"tiny-progressive.jpg", 3}};
    // Only size and channel count are checked for these stored files; the next test compares JPEG
    // pixels, with a tolerance.
    for (const auto& jpeg : jpegs) {
        SCOPED_TRACE(jpeg.file);
        DecodedImage image = decodeImageFile(testDataPath(jpeg.file), 64);
        ASSERT_TRUE(image.ok()) << image.error;
        EXPECT_EQ(image.width, 8);
        EXPECT_EQ(image.height, 6);
        EXPECT_EQ(image.channels, jpeg.channels);
    }
}

// Every kind of file the decoders are asked for, each with its pixels known:
// JPEGs within a small tolerance, the others exactly.
TEST(ImageDecoder, DecodesTheKnownPixelsOfEveryKind) {
    const int width = 3, height = 2;
    // A smooth gradient, which JPEG keeps closely.
    Bytes rgb, grey, cmyk, cmykAsRgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char r = static_cast<unsigned char>(60 + 20 * x), g = static_cast<unsigned char>(90 + 15 * y);
            rgb.insert(rgb.end(), {r, g, 150});
            grey.push_back(static_cast<unsigned char>(100 + 10 * x + 5 * y));
            const unsigned char k = 200;
            cmyk.insert(cmyk.end(), {r, g, 150, k});
            for (unsigned char c : {r, g, static_cast<unsigned char>(150)})
                cmykAsRgb.push_back(static_cast<unsigned char>((c * k + 127) / 255));
        }

    std::vector<int> wide(width * height * 4);
    // Spreads the samples over the 16-bit range, with the mask wrapping those that go past it:
    // sample 0 is 0x1234, sample 1 is 0x3579, and sample 7 is the first to wrap, to 0x0917.
    for (size_t i = 0; i < wide.size(); ++i) wide[i] = int(0x1234 + 0x2345 * i) & 0xFFFF;
    // A 16-bit sample is expected to come out as its high byte, so 0x1234 gives 0x12. Reading the
    // two bytes in the wrong order would give 0x34 instead.
    const auto highBytes = [&wide](size_t count) {
        Bytes bytes;
        for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<unsigned char>(wide[i] >> 8));
        return bytes;
    };
    const std::vector<int> plain = {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187,
                                    204, 221, 238, 255, 1, 2, 3, 4, 5, 6, 7, 8};
    const auto first = [&plain](size_t count) { return Bytes(plain.begin(), plain.begin() + count); };
    const std::vector<spng_plte_entry> palette = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
    spng_trns paletteAlpha{};
    // Two alpha values for three colours: a palette entry without one is opaque, so the third
    // colour is expected with alpha 255.
    paletteAlpha.n_type3_entries = 2;
    paletteAlpha.type3_alpha[0] = 0;
    paletteAlpha.type3_alpha[1] = 128;
    spng_trns transparentGrey{};
    // The shade 34 is the third sample of the plain data. It alone comes out with alpha 0, and the
    // added alpha makes the grey image two channels wide.
    transparentGrey.gray = 34;

    // A TGA 2 x 2 as the game's tools write them: uncompressed BGR rows from
    // the bottom up; and one run-length coded, BGRA rows from the top down.
    const Bytes tgaBottomUp = joined(tgaHeader(2, 2, 24), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // The packet byte 0x81 repeats the one pixel after it twice, and 0x01 is followed by two
    // separate pixels; the low seven bits hold the count less one. In the descriptor 0x28, the bit
    // 0x20 means that rows run from the top down, and the 8 is the number of alpha bits.
    const Bytes tgaRle = joined(tgaHeader(2, 2, 32, 10, 0x28), {0x81, 1, 2, 3, 4, 0x01, 5, 6, 7, 8, 9, 10, 11, 12});

    // Pixels are listed as the decoder must return them: top row first, in RGB order, 8 bits per
    // sample. For the TGA stored from the bottom up, the second stored row, 7 to 12, therefore
    // comes first, and its pixel 7, 8, 9 becomes 9, 8, 7. Grey of 2 bits is stretched to the full
    // range, so 0, 1, 2, 3 become 0, 85, 170, 255.
    const struct {
        const char* what;
        Bytes file;
        int width, height, channels;
        Bytes pixels;
        int tolerance;
    } cases[] = {
        {"JPEG in colour", compressJpeg(rgb, width, height, TJPF_RGB), width, height, 3, rgb, 6},
        {"JPEG in grey", compressJpeg(grey, width, height, TJPF_GRAY), width, height, 1, grey, 6},
        {"JPEG in CMYK", compressJpeg(cmyk, width, height, TJPF_CMYK), width, height, 3, cmykAsRgb, 6},
        {"PNG, RGB", encodePng(width, height, {SPNG_COLOR_TYPE_TRUECOLOR, 8, plain}), width, height, 3, first(18), 0},
        {"PNG, RGBA", encodePng(width, height, {SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, plain}), width, height, 4,
         first(24), 0},
        {"PNG, grey", encodePng(width, height, {SPNG_COLOR_TYPE_GRAYSCALE, 8, plain}), width, height, 1, first(6), 0},
        {"PNG, grey in 2 bits", encodePng(width, height, {SPNG_COLOR_TYPE_GRAYSCALE, 2, {0, 1, 2, 3, 2, 1}}), width,
         height, 1, {0, 85, 170, 255, 170, 85}, 0},
        {"PNG, grey with a transparent shade",
         encodePng(width, height, {SPNG_COLOR_TYPE_GRAYSCALE, 8, plain, {}, true, transparentGrey}), width, height,
         2, {0, 255, 17, 255, 34, 0, 51, 255, 68, 255, 85, 255}, 0},
        {"PNG, grey in 16 bits", encodePng(width, height, {SPNG_COLOR_TYPE_GRAYSCALE, 16, wide}), width, height, 1,
         highBytes(6), 0},
        {"PNG, grey + alpha in 16 bits", encodePng(width, height, {SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 16, wide}),
         width, height, 2, highBytes(12), 0},
        {"PNG, RGBA in 16 bits", encodePng(width, height, {SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, wide}), width,
         height, 4, highBytes(24), 0},
        {"PNG, palette", encodePng(width, height, {SPNG_COLOR_TYPE_INDEXED, 8, {0, 1, 2, 2, 1, 0}, palette}), width,
         height, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90, 70, 80, 90, 40, 50, 60, 10, 20, 30}, 0},
        {"PNG, palette with transparency",
         encodePng(width, height, {SPNG_COLOR_TYPE_INDEXED, 8, {0, 1, 2, 2, 1, 0}, palette, true, paletteAlpha}),
         width, height, 4,
         {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255, 70, 80, 90, 255, 40, 50, 60, 128, 10, 20, 30, 0}, 0},
        {"TGA, bottom up", tgaBottomUp, 2, 2, 3, {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}, 0},
        {"TGA, run-length coded, top down", tgaRle, 2, 2, 4, {3, 2, 1, 4, 3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.file.empty());
        const DecodedImage image = decodeImageMemory(c.file.data(), c.file.size(), 64);
        ASSERT_TRUE(image.ok()) << image.error;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        // A wrong channel count ends the test here, because the next line reads as many bytes from
        // the image as the case expects.
        ASSERT_EQ(image.channels, c.channels);
        const Bytes pixels(image.pixels.get(), image.pixels.get() + c.pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i)
            EXPECT_NEAR(pixels[i], c.pixels[i], c.tolerance) << "byte " << i;
    }
}

TEST(ImageDecoder, DamagedAndUnreadFilesFailCleanly) {
    const Bytes png = encodeImage(ImageFormat::Png, 16, 16, 4);
    const Bytes jpg = readFile(testDataPath("tiny.jpg"));
    const Bytes bmp = encodeImage(ImageFormat::Bmp, 16, 16, 3);
    Bytes corruptPng = png;
    // The signature and header chunk end at byte 33, so the claimed size stays intact and only
    // what follows is damaged.
    for (size_t i = 45; i < 60 && i < corruptPng.size(); ++i) corruptPng[i] ^= 0x5A;
    Bytes tga64 = tgaHeader(4, 4, 64);
    // Supplies all 128 bytes that 4 x 4 pixels of 8 bytes need, so the depth is the only thing to
    // refuse.
    tga64.resize(tga64.size() + 4 * 4 * 8, 0x7F);
    Bytes hugeTga = tgaHeader(60000, 60000, 32);
    // At 4 bytes a pixel the header asks for 14.4 GB, while only 64 bytes follow it.
    hugeTga.resize(hugeTga.size() + 64, 0x10);
    // A Huffman table whose sixteen code-length counts add up to far more
    // codes than a table can hold, before the frame and after the scan.
    Bytes hugeTable = {0xFF, 0xC4, 0x00, 0x13, 0x00};
    // Sixteen counts of 255 claim 4080 codes, where a table can hold 256. The segment length 0x13
    // is 19 bytes: 2 for itself, 1 for the table's number and 16 for the counts.
    hugeTable.insert(hugeTable.end(), 16, 0xFF);
    hugeTable.resize(hugeTable.size() + 300, 0x01);
    const Bytes hugeHuffman = joined({0xFF, 0xD8}, hugeTable);
    // The end marker is taken off and put back after the table, so the file still closes properly.
    const Bytes hugeHuffmanAfterScan = joined(joined(cut(jpg, jpg.size() - 2), hugeTable), {0xFF, 0xD9});
    // A progressive JPEG whose last scan (with its table) comes again three
    // thousand times: refused at once, not decoded scan after scan.
    const Bytes progressive = readFile(testDataPath("tiny-progressive.jpg"));
    // Walks back from the end marker to the last 0xFF 0xC4, which opens a Huffman table. From
    // there up to the end marker lies the piece that gets repeated.
    size_t lastScan = progressive.size() - 2;
    while (lastScan > 2 && !(progressive[lastScan] == 0xFF && progressive[lastScan + 1] == 0xC4)) --lastScan;
    Bytes manyScans(progressive.begin(), progressive.end() - 2);
    for (int i = 0; i < 3000; ++i) manyScans.insert(manyScans.end(), progressive.begin() + lastScan, progressive.end() - 2);
    manyScans.insert(manyScans.end(), {0xFF, 0xD9});
    // The first IDAT chunk claiming 1.6 GB.
    Bytes hugeIdat = png;
    // Steps from chunk to chunk, beginning after the signature. A chunk takes its data length plus
    // 12 bytes for the length, name and checksum: the header's 13 bytes of data make 25, so the
    // next chunk starts at 33.
    for (size_t i = 8; i + 8 <= hugeIdat.size(); i += 12 + (size_t(hugeIdat[i]) << 24 | hugeIdat[i + 1] << 16 |
                                                             hugeIdat[i + 2] << 8 | hugeIdat[i + 3])) {
        if (std::equal(hugeIdat.begin() + i + 4, hugeIdat.begin() + i + 8, "IDAT")) {
            // Changes only the top byte of the length, which makes it at least 0x61000000, about
            // 1.63 billion bytes.
            hugeIdat[i] = 0x61;
            break;
        }
    }
    // 16-bit grey + alpha takes twice the memory while decoding: within the
    // side limit and within the byte limit once narrowed, but not before.
    const Bytes wide16 =
        pngClaiming(encodePng(1, 1, {SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 16, {1, 2}}), 16384, 8192);

    struct Case {
        const char* what;
        Bytes bytes;
        bool mustFail;      // false: a decoder may also make an image of what is there
        std::string error;  // the start of the line it must give; empty: any
        // One case raises this to 16384, so that its 16384 x 8192 pixels pass the side limit and
        // the byte count has to refuse them: 256 MiB with two 8-bit channels, but 512 MiB with
        // 16-bit ones.
        int maxSide = 4096;
    };
    // The expected error starts also tell how far the decoder got. Sizes that are too large must
    // be reported as such, with the claimed numbers (0x7F000000 is 2130706432), and not as broken
    // data met later on.
    const Case cases[] = {
        {"empty file", {}, true, "no image data"},
        {"JPEG cut after its first marker", {0xFF, 0xD8, 0xFF, 0xE0}, true, "JPEG: "},
        {"JPEG cut in half", cut(jpg, jpg.size() / 2), true, "JPEG: "},
        {"JPEG with an oversized Huffman table", hugeHuffman, true, "JPEG: "},
        {"JPEG with an oversized Huffman table after its scan", hugeHuffmanAfterScan, true, "JPEG: "},
        {"JPEG claiming 60000 x 60000 pixels", jpegClaiming(jpg, 60000, 60000), true, "image too large: 60000 x 60000"},
        {"JPEG of 303 bytes claiming 30000 x 30000 pixels", jpegClaiming(jpg, 30000, 30000), true,
         "image too large: 30000 x 30000"},
        {"progressive JPEG of 3000 scans", manyScans, true, "JPEG: "},
        {"PNG cut in half", cut(png, png.size() / 2), true, "PNG: "},
        {"PNG with corrupt data", corruptPng, true, "PNG: "},
        {"PNG with a damaged header", cut(pngClaiming(png, 16, 16), 20), true, "PNG: "},
        {"PNG claiming a huge width", pngClaiming(png, 0x7F000000, 16), true, "image too large: 2130706432 x 16"},
        {"PNG of 16384 x 8192 pixels of 16-bit grey + alpha", wide16, true, "image too large: 16384 x 8192", 16384},
        {"PNG with an image data chunk claiming 1.6 GB", hugeIdat, true, "PNG: "},
        {"BMP", bmp, true, "BMP images are not read"},
        {"TGA of 64 bits per pixel", tga64, true, ""},
        {"TGA claiming 60000 x 60000 pixels", hugeTga, true, "image too large: 60000 x 60000"},
        {"TGA header only", tgaHeader(8, 8, 24), false, ""},
        {"GIF signature only", {'G', 'I', 'F', '8', '9', 'a'}, true, "GIF images are not read"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, true, ""},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = dir.write("damaged", c.bytes);
        DecodedImage fromFile = decodeImageFile(file, c.maxSide);
        DecodedImage fromMemory = decodeImageMemory(c.bytes.data(), c.bytes.size(), c.maxSide);
        // Both ways in have to pass the same checks on the same bytes.
        for (const DecodedImage* image : {&fromFile, &fromMemory}) {
            // Where a case may go either way, a refusal is still held to the same rules for its
            // message.
            if (c.mustFail || !image->ok()) {
                EXPECT_FALSE(image->ok());
                EXPECT_FALSE(image->error.empty());
                EXPECT_EQ(image->error.find('\n'), std::string::npos) << image->error;
                // Searching backwards from position 0 can only match at the very start, so this
                // tests for a prefix. An empty expected text matches any message.
                EXPECT_EQ(image->error.rfind(c.error, 0), 0u) << image->error;
            } else {
                EXPECT_GE(image->channels, 1);
                EXPECT_LE(image->channels, 4);
                EXPECT_LE(image->width, 4096);
            }
        }
    }
}

// Every input fuzzing has found, each of which broke an earlier decoder, is
// refused with a line or decoded to an image of the size it claims.
TEST(ImageDecoder, TheFuzzRegressionInputsFailOrDecodeSafely) {
    // Counted so that an empty folder cannot let the test pass without having decoded anything.
    int inputs = 0;
    const std::string folder = std::string(TRV_SOURCE_DIR) + "/fuzz/regressions/image_fuzz";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        const Bytes bytes = readFile(entry.path().string());
        const DecodedImage image = decodeImageMemory(bytes.data(), bytes.size(), 512);
        if (image.ok()) {
            EXPECT_TRUE(image.width > 0 && image.width <= 512) << image.width;
            EXPECT_TRUE(image.height > 0 && image.height <= 512) << image.height;
            EXPECT_TRUE(image.channels >= 1 && image.channels <= 4) << image.channels;
        } else {
            EXPECT_FALSE(image.error.empty());
        }
        ++inputs;
    }
    EXPECT_GE(inputs, 5);
}

// An uncompressed TGA shorter than its header claims: the rows it lacks
// decode black, the same on every load, whatever the heap held before.
TEST(ImageDecoder, ATgaCutShortDecodesItsMissingRowsBlackWhateverTheHeapHeld) {
    const int width = 64, height = 64;
    Bytes tga = tgaHeader(width, height, 24);
    // Rows are stored from the bottom up, so the 32 rows present, 6144 bytes of 0x40, are the
    // lower half of the picture.
    tga.resize(tga.size() + size_t(width) * 3 * (height / 2), 0x40);  // the bottom half
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Blocks of the size the decoder asks for, filled and freed, for the
        // allocator to hand out again.
        for (int i = 0; i < 4; ++i) {
            auto* dirt = new std::vector<unsigned char>(size_t(width) * height * 3, 0xFF);
            delete dirt;
        }
        const DecodedImage image = decodeImageMemory(tga.data(), tga.size(), 4096);
        ASSERT_TRUE(image.ok()) << image.error;
        ASSERT_EQ(image.channels, 3);
        const unsigned char* pixels = image.pixels.get();
        // Decoded rows run from the top down. The missing rows are therefore the first 6144 bytes,
        // and those read from the file come after them.
        const size_t half = size_t(width) * 3 * (height / 2);
        EXPECT_TRUE(std::all_of(pixels, pixels + half, [](unsigned char b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(pixels + half, pixels + 2 * half, [](unsigned char b) { return b == 0x40; }));
    }
}

TEST(ImageDecoder, RefusesImagesLargerThanTheSideLimitBeforeDecoding) {
    const Bytes png = encodeImage(ImageFormat::Png, 64, 16, 3);
    ScratchDir dir;
    std::string file = dir.write("wide.png", png);

    // The limit applies to each side by itself: the height of 16 would fit in 32, but the width of
    // 64 does not.
    DecodedImage refused = decodeImageFile(file, 32);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.error, "image too large: 64 x 16");
    EXPECT_FALSE(decodeImageMemory(png.data(), png.size(), 32).ok());

    // A side exactly as long as the limit is still accepted.
    EXPECT_TRUE(decodeImageFile(file, 64).ok());
    // Without a GL limit the default side limit applies.
    EXPECT_TRUE(decodeImageFile(file, 0).ok());
}

TEST(ImageDecoder, ReadsOnlyRegularFiles) {
    ScratchDir dir;
    // Opening a named pipe that nobody writes to would normally wait for a writer, so the decoder
    // has to turn it down without blocking, with the same message as for a missing file.
    const std::string paths[] = {dir.path("missing.png"), dir.path(""), dir.fifo("pipe.png")};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        DecodedImage image = decodeImageFile(path, 64);
        EXPECT_FALSE(image.ok());
        EXPECT_EQ(image.error, "cannot open file");
    }
    // A null pointer must be refused even though the size says there are 10 bytes to read.
    EXPECT_FALSE(decodeImageMemory(nullptr, 10, 64).ok());
}

}  // namespace
