#include "renderer/imagedecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scratchdir.h"
#include "testimages.h"
#include "testdata.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes tgaHeader(int width, int height, int bitsPerPixel) {
    Bytes header(18, 0);
    header[2] = 2;  // uncompressed true colour
    header[12] = static_cast<unsigned char>(width & 0xFF);
    header[13] = static_cast<unsigned char>(width >> 8);
    header[14] = static_cast<unsigned char>(height & 0xFF);
    header[15] = static_cast<unsigned char>(height >> 8);
    header[16] = static_cast<unsigned char>(bitsPerPixel);
    return header;
}

Bytes cut(Bytes bytes, size_t size) {
    bytes.resize(std::min(size, bytes.size()));
    return bytes;
}

TEST(ImageDecoder, DecodesEachFormatWithItsOwnChannelCount) {
    struct Case {
        ImageFormat format;
        int channels;
        int expectedChannels;
    };
    const Case cases[] = {
        {ImageFormat::Png, 1, 1}, {ImageFormat::Png, 2, 2}, {ImageFormat::Png, 3, 3}, {ImageFormat::Png, 4, 4},
        {ImageFormat::Tga, 1, 1}, {ImageFormat::Tga, 2, 2}, {ImageFormat::Tga, 3, 3}, {ImageFormat::Tga, 4, 4},
        {ImageFormat::Bmp, 3, 3}, {ImageFormat::Bmp, 4, 4},
    };
    ScratchDir dir;
    const int width = 5, height = 3;  // odd row lengths on purpose
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(c.format) << ", " << c.channels
                                        << " channels");
        Bytes pixels = testPixels(width, height, c.channels);
        std::string file = dir.write("image", encodeImage(c.format, width, height, c.channels, pixels));

        DecodedImage image = decodeImageFile(file, 64);
        ASSERT_TRUE(image.ok()) << image.error;
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        EXPECT_EQ(image.channels, c.expectedChannels);
        EXPECT_TRUE(image.error.empty());
        EXPECT_EQ(Bytes(image.pixels.get(), image.pixels.get() + pixels.size()), pixels);
    }

    // JPEG, baseline and progressive, in colour and grey.
    const struct {
        const char* file;
        int channels;
    } jpegs[] = {{"tiny.jpg", 3}, {"tiny-grey.jpg", 1}, {"tiny-progressive.jpg", 3}};
    for (const auto& jpeg : jpegs) {
        SCOPED_TRACE(jpeg.file);
        DecodedImage image = decodeImageFile(testDataPath(jpeg.file), 64);
        ASSERT_TRUE(image.ok()) << image.error;
        EXPECT_EQ(image.width, 8);
        EXPECT_EQ(image.height, 6);
        EXPECT_EQ(image.channels, jpeg.channels);
    }

    // Bytes that would be an oversized table, inside a comment the decoder
    // skips, do not make the file unreadable.
    Bytes jpg = readFile(testDataPath("tiny.jpg"));
    Bytes comment = {0xFF, 0xFE, 0x00, 0x17, 0xFF, 0xC4, 0x00, 0x13, 0x00};
    comment.insert(comment.end(), 16, 0xFF);
    jpg.insert(jpg.begin() + 2, comment.begin(), comment.end());
    DecodedImage commented = decodeImageMemory(jpg.data(), jpg.size(), 64);
    ASSERT_TRUE(commented.ok()) << commented.error;
    EXPECT_EQ(commented.width, 8);
}

TEST(ImageDecoder, DamagedFilesFailCleanly) {
    const Bytes png = encodeImage(ImageFormat::Png, 16, 16, 4);
    const Bytes jpg = readFile(testDataPath("tiny.jpg"));
    const Bytes bmp = encodeImage(ImageFormat::Bmp, 16, 16, 3);
    Bytes corruptPng = png;
    for (size_t i = 45; i < 60 && i < corruptPng.size(); ++i) corruptPng[i] ^= 0x5A;
    Bytes tga64 = tgaHeader(4, 4, 64);
    tga64.resize(tga64.size() + 4 * 4 * 8, 0x7F);
    Bytes hugeTga = tgaHeader(60000, 60000, 32);
    hugeTga.resize(hugeTga.size() + 64, 0x10);
    // A Huffman table whose sixteen code-length counts add up to far more
    // codes than a table can hold.
    Bytes hugeTable = {0xFF, 0xC4, 0x00, 0x13, 0x00};
    hugeTable.insert(hugeTable.end(), 16, 0xFF);
    hugeTable.resize(hugeTable.size() + 300, 0x01);
    Bytes hugeHuffman = {0xFF, 0xD8};
    hugeHuffman.insert(hugeHuffman.end(), hugeTable.begin(), hugeTable.end());
    // The same table after the image data, where a progressive file defines
    // its later tables.
    Bytes hugeHuffmanAfterScan = cut(jpg, jpg.size() - 2);
    hugeHuffmanAfterScan.insert(hugeHuffmanAfterScan.end(), hugeTable.begin(), hugeTable.end());
    hugeHuffmanAfterScan.insert(hugeHuffmanAfterScan.end(), {0xFF, 0xD9});
    Bytes wideIhdr = png;
    wideIhdr[16] = 0x7F;  // width 0x7Fxxxxxx
    // The first IDAT chunk claiming 1.6 GB: the decoder allocated that much
    // before finding the data missing.
    Bytes hugeIdat = png;
    for (size_t i = 8; i + 8 <= hugeIdat.size(); i += 12 + (size_t(hugeIdat[i]) << 24 | hugeIdat[i + 1] << 16 |
                                                             hugeIdat[i + 2] << 8 | hugeIdat[i + 3])) {
        if (std::equal(hugeIdat.begin() + i + 4, hugeIdat.begin() + i + 8, "IDAT")) {
            hugeIdat[i] = 0x61;
            break;
        }
    }

    struct Case {
        const char* what;
        Bytes bytes;
        bool mustFail;  // false: a decoder may also make an image of what is there
    };
    const Case cases[] = {
        {"empty file", {}, true},
        {"JPEG cut after its first marker", {0xFF, 0xD8, 0xFF, 0xE0}, true},
        {"JPEG cut in half", cut(jpg, jpg.size() / 2), false},
        {"JPEG with an oversized Huffman table", hugeHuffman, true},
        {"JPEG with an oversized Huffman table after its scan", hugeHuffmanAfterScan, true},
        {"PNG cut in half", cut(png, png.size() / 2), true},
        {"PNG with corrupt data", corruptPng, true},
        {"PNG claiming a huge width", wideIhdr, true},
        {"PNG with an image data chunk claiming 1.6 GB", hugeIdat, true},
        {"BMP header only", cut(bmp, 30), false},
        {"TGA of 64 bits per pixel", tga64, true},
        {"TGA claiming 60000 x 60000 pixels", hugeTga, true},
        {"TGA header only", tgaHeader(8, 8, 24), false},
        {"GIF signature only", {'G', 'I', 'F', '8', '9', 'a'}, true},
        {"text", {'h', 'e', 'l', 'l', 'o'}, true},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = dir.write("damaged", c.bytes);
        DecodedImage fromFile = decodeImageFile(file, 4096);
        DecodedImage fromMemory = decodeImageMemory(c.bytes.data(), c.bytes.size(), 4096);
        for (const DecodedImage* image : {&fromFile, &fromMemory}) {
            if (c.mustFail || !image->ok()) {
                EXPECT_FALSE(image->ok());
                EXPECT_FALSE(image->error.empty());
                if (std::string(c.what).find("Huffman") != std::string::npos) {
                    EXPECT_EQ(image->error, "corrupt JPEG: Huffman table too large");
                }
                if (std::string(c.what).find("1.6 GB") != std::string::npos) {
                    EXPECT_EQ(image->error, "corrupt PNG: image data chunk longer than the file");
                }
            } else {
                EXPECT_GE(image->channels, 1);
                EXPECT_LE(image->channels, 4);
                EXPECT_LE(image->width, 4096);
            }
        }
    }
}

struct JpegScan {
    int components;  // the first ones of the frame, each with tables 0
    int start, end, high, low;
    Bytes data;
};

// A JPEG of 237 x 8 pixels in three components whose DC table has two codes:
// "0" for a difference of no bits and "100000000" for one of 15 bits, and
// whose AC table has one: "0", the end of the band.
Bytes jpegWithScans(bool progressive, const std::vector<JpegScan>& scans) {
    const auto segment = [](Bytes& out, unsigned char marker, const Bytes& body) {
        const size_t length = body.size() + 2;
        out.insert(out.end(), {0xFF, marker, static_cast<unsigned char>(length >> 8),
                               static_cast<unsigned char>(length & 0xFF)});
        out.insert(out.end(), body.begin(), body.end());
    };
    Bytes out = {0xFF, 0xD8};
    Bytes quant(65, 1);
    quant[0] = 0;
    segment(out, 0xDB, quant);
    segment(out, progressive ? 0xC2 : 0xC0, {8, 0, 8, 0, 237, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});
    Bytes dc = {0x00, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 15};
    segment(out, 0xC4, dc);
    Bytes ac = {0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    segment(out, 0xC4, ac);
    for (const JpegScan& scan : scans) {
        Bytes header = {static_cast<unsigned char>(scan.components)};
        for (int c = 1; c <= scan.components; ++c) header.insert(header.end(), {static_cast<unsigned char>(c), 0});
        header.insert(header.end(), {static_cast<unsigned char>(scan.start), static_cast<unsigned char>(scan.end),
                                     static_cast<unsigned char>(scan.high << 4 | scan.low)});
        segment(out, 0xDA, header);
        out.insert(out.end(), scan.data.begin(), scan.data.end());
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// Scan headers outside the ranges a JPEG may have are refused before the
// decoder reads them. The first case is the one fuzzing found: a progressive
// file whose out-of-range scans precede data that runs out in the middle of a
// 15-bit difference, where the decoder shifted a value by 32.
TEST(ImageDecoder, RefusesScansOutsideTheirRanges) {
    // Sixteen blocks of "0", then "100000000" and 7 bits of a difference
    // that wants 15, then fill bytes and the scan is over.
    const Bytes shortData = {0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const Bytes zeros(64, 0x00);
    const struct {
        const char* what;
        bool progressive;
        std::vector<JpegScan> scans;
    } refused[] = {
        {"a DC refinement five bits below the pass before", true,
         {{3, 0, 0, 0, 8, zeros}, {3, 0, 0, 8, 3, zeros}, {3, 0, 0, 0, 0, shortData}}},
        {"a first pass from bit 14", true, {{3, 0, 0, 0, 14, zeros}}},
        {"a DC scan with an AC band", true, {{3, 0, 5, 0, 0, zeros}}},
        {"an AC band over three components", true, {{3, 1, 63, 0, 0, zeros}}},
        {"an AC band ending before it starts", true, {{1, 9, 8, 0, 0, zeros}}},
        {"an AC band past coefficient 63", true, {{1, 1, 64, 0, 0, zeros}}},
        {"an AC refinement of two bits", true, {{1, 1, 63, 3, 1, zeros}}},
        {"a sequential scan in two passes", false, {{3, 0, 63, 0, 1, zeros}}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const Bytes jpg = jpegWithScans(c.progressive, c.scans);
        const DecodedImage image = decodeImageMemory(jpg.data(), jpg.size(), 4096);
        EXPECT_FALSE(image.ok());
        EXPECT_EQ(image.error, "corrupt JPEG: scan parameters out of range");
    }
    // Scans within their ranges are decoded.
    const struct {
        const char* what;
        bool progressive;
        std::vector<JpegScan> scans;
    } decoded[] = {
        {"sequential", false, {{3, 0, 63, 0, 0, zeros}}},
        {"progressive in passes", true,
         {{3, 0, 0, 0, 2, zeros}, {1, 1, 63, 0, 2, zeros}, {3, 0, 0, 2, 1, zeros}, {1, 1, 63, 2, 1, zeros},
          {1, 1, 63, 1, 0, zeros}}},
    };
    for (const auto& c : decoded) {
        SCOPED_TRACE(c.what);
        const Bytes jpg = jpegWithScans(c.progressive, c.scans);
        const DecodedImage image = decodeImageMemory(jpg.data(), jpg.size(), 4096);
        EXPECT_TRUE(image.ok()) << image.error;
        EXPECT_EQ(image.width, 237);
        EXPECT_EQ(image.height, 8);
    }
}

// A scan whose data ends (a marker) in the middle of a code, with fewer bits
// left than the code wants by a byte or more: the decoder's bit count goes
// below zero and its next refill shifted by 32. Refused, whatever the scan's
// header says; data that ends on a code boundary still decodes. So is a scan
// whose DC value grows past what the decoder's int arithmetic holds.
TEST(ImageDecoder, RefusesScansTheDecoderCannotReadSafely) {
    const char* const kShort = "corrupt JPEG: scan data ends inside a code";
    const char* const kHugeDc = "corrupt JPEG: DC value out of range";
    // Sixteen blocks of "0", then "100000000" and 7 of the 15 bits it wants.
    const Bytes shortData = {0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The same with all 15 bits there, then the scan ends.
    const Bytes endsOnACode = {0x00, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF};
    const Bytes zeros(64, 0x00);
    // Thirty blocks, ten of each component, each adding 32767 to its DC
    // value ("100000000" and fifteen 1 bits, the 0xFF byte stuffed), then
    // blocks of no difference.
    Bytes growingDc;
    for (int i = 0; i < 30; ++i) growingDc.insert(growingDc.end(), {0x80, 0x7F, 0xFF, 0x00});
    growingDc.insert(growingDc.end(), zeros.begin(), zeros.end());
    const struct {
        const char* what;
        bool progressive;
        std::vector<JpegScan> scans;
        const char* error;  // null: decoded
    } cases[] = {
        {"sequential", false, {{3, 0, 63, 0, 0, shortData}}, kShort},
        {"a progressive DC scan", true, {{3, 0, 0, 0, 0, shortData}}, kShort},
        {"a progressive DC scan after an AC scan", true, {{1, 1, 63, 0, 0, zeros}, {3, 0, 0, 0, 0, shortData}}, kShort},
        {"sequential, ending on a code", false, {{3, 0, 63, 0, 0, endsOnACode}}, nullptr},
        {"progressive, ending on a code", true, {{3, 0, 0, 0, 0, endsOnACode}}, nullptr},
        // The decoder scales the DC value by 2^13 in int.
        {"a DC value beyond 2^18 in a pass from bit 13", true, {{3, 0, 0, 0, 13, growingDc}}, kHugeDc},
        {"the same DC value in a pass from bit 0", true, {{3, 0, 0, 0, 0, growingDc}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes jpg = jpegWithScans(c.progressive, c.scans);
        const DecodedImage image = decodeImageMemory(jpg.data(), jpg.size(), 4096);
        if (c.error) {
            EXPECT_FALSE(image.ok());
            EXPECT_EQ(image.error, c.error);
        } else {
            EXPECT_TRUE(image.ok()) << image.error;
        }
    }
}

// Every input fuzzing has found is refused before decoding.
TEST(ImageDecoder, RefusesTheFuzzRegressionInputs) {
    int inputs = 0;
    const std::string folder = std::string(TRV_SOURCE_DIR) + "/fuzz/regressions/image_fuzz";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        const Bytes bytes = readFile(entry.path().string());
        const DecodedImage image = decodeImageMemory(bytes.data(), bytes.size(), 512);
        EXPECT_FALSE(image.ok());
        EXPECT_EQ(image.error.rfind("corrupt ", 0), 0u) << image.error;
        ++inputs;
    }
    EXPECT_GE(inputs, 5);
}

// The JPEG's segments up to its first scan, without its Huffman tables; the
// scan and what follows as they are.
Bytes withoutHuffmanTables(const Bytes& jpg) {
    Bytes out(jpg.begin(), jpg.begin() + 2);
    size_t i = 2;
    while (i + 4 <= jpg.size() && jpg[i] == 0xFF && jpg[i + 1] != 0xDA) {
        const size_t length = 2 + (size_t(jpg[i + 2]) << 8 | jpg[i + 3]);
        if (jpg[i + 1] != 0xC4) out.insert(out.end(), jpg.begin() + i, jpg.begin() + std::min(i + length, jpg.size()));
        i += length;
    }
    if (i < jpg.size()) out.insert(out.end(), jpg.begin() + i, jpg.end());
    return out;
}

// A scan naming Huffman tables the file never defines decodes the same
// whatever the heap held before: the decoder's tables start zeroed rather
// than as leftover bytes, which sent its lookups outside their arrays.
TEST(ImageDecoder, AScanWithUndefinedHuffmanTablesDecodesTheSameWhateverTheHeapHeld) {
    const Bytes jpg = withoutHuffmanTables(readFile(testDataPath("tiny.jpg")));
    ASSERT_LT(jpg.size(), readFile(testDataPath("tiny.jpg")).size());
    const DecodedImage first = decodeImageMemory(jpg.data(), jpg.size(), 4096);
    for (int round = 0; round < 4; ++round) {
        // Blocks of the sizes the decoder asks for, filled and freed, for
        // the allocator to hand out again.
        for (size_t size = 1024; size <= (size_t(1) << 18); size *= 2) {
            std::vector<unsigned char>* dirt = new std::vector<unsigned char>(size + 64 * round, 0xFF);
            delete dirt;
        }
        const DecodedImage again = decodeImageMemory(jpg.data(), jpg.size(), 4096);
        ASSERT_EQ(again.ok(), first.ok()) << round;
        if (!first.ok()) continue;
        ASSERT_EQ(again.width, first.width);
        ASSERT_EQ(again.height, first.height);
        ASSERT_EQ(again.channels, first.channels);
        const size_t bytes = size_t(first.width) * first.height * first.channels;
        EXPECT_TRUE(std::equal(first.pixels.get(), first.pixels.get() + bytes, again.pixels.get())) << round;
    }
}

TEST(ImageDecoder, RefusesImagesLargerThanTheSideLimitBeforeDecoding) {
    const Bytes png = encodeImage(ImageFormat::Png, 64, 16, 3);
    ScratchDir dir;
    std::string file = dir.write("wide.png", png);

    DecodedImage refused = decodeImageFile(file, 32);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.error, "image too large: 64 x 16");
    EXPECT_FALSE(decodeImageMemory(png.data(), png.size(), 32).ok());

    EXPECT_TRUE(decodeImageFile(file, 64).ok());
    // Without a GL limit the default side limit applies.
    EXPECT_TRUE(decodeImageFile(file, 0).ok());
}

TEST(ImageDecoder, ReadsOnlyRegularFiles) {
    ScratchDir dir;
    const std::string paths[] = {dir.path("missing.png"), dir.path(""), dir.fifo("pipe.png")};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        DecodedImage image = decodeImageFile(path, 64);
        EXPECT_FALSE(image.ok());
        EXPECT_EQ(image.error, "cannot open file");
    }
    EXPECT_FALSE(decodeImageMemory(nullptr, 10, 64).ok());
}

}  // namespace
