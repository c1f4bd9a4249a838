// Writes the starting corpus of image_fuzz into the folder given as argv[1]:
// small valid images of every channel count in the formats textures come in,
// PNGs of the kinds the decoder converts (16-bit, palette, transparency,
// grey below 8 bits), a CMYK JPEG, the JPEG test fixtures (run from the
// project root), and the damaged headers that broke older decoders.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#include <spng.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Set once in main before anything is written; write puts it in front of each name, while the stb
// calls in main build full paths from it themselves.
std::string folder;

// A file that cannot be opened is skipped without a message, and main still returns 0, so the exit
// code does not tell whether the seeds were written.
void write(const std::string& name, const void* bytes, size_t size) {
    FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!file) return;
    std::fwrite(bytes, 1, size, file);
    std::fclose(file);
}

// A 4 x 3 PNG of the given kind from bytes as the file stores them.
void writePng(const std::string& name, int colorType, int depth, bool withPalette) {
    spng_ctx* encoder = spng_ctx_new(SPNG_CTX_ENCODER);
    // Must be set before encoding: the library then keeps the PNG in a buffer of its own, which
    // spng_get_png_buffer hands over below.
    spng_set_option(encoder, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{4, 3, static_cast<uint8_t>(depth), static_cast<uint8_t>(colorType), 0, 0, 0};
    spng_set_ihdr(encoder, &header);
    if (withPalette) {
        spng_plte palette{};
        palette.n_entries = 4;
        // Four colours are all that a 2-bit index can name, so no pixel made from the byte pattern
        // below points past the palette. Entry 0 is (0, 255, 99) and entry 3 is (180, 75, 99).
        for (uint32_t i = 0; i < 4; ++i) palette.entries[i] = {uint8_t(60 * i), uint8_t(255 - 60 * i), 99, 0};
        spng_set_plte(encoder, &palette);
        spng_trns alpha{};
        // The alpha list is shorter than the palette: entry 0 stays 0 and is fully transparent,
        // entry 1 is half transparent, and entries 2 and 3 have no alpha, which PNG reads as
        // opaque.
        alpha.n_type3_entries = 2;
        alpha.type3_alpha[1] = 128;
        spng_set_trns(encoder, &alpha);
    } else if (colorType == SPNG_COLOR_TYPE_GRAYSCALE) {
        spng_trns grey{};
        // Names the one grey level that counts as transparent, in the image's own depth. At 2 bits
        // the first row is byte 7, samples 0, 0, 1, 3, so its third pixel is transparent.
        grey.gray = 1;
        spng_set_trns(encoder, &grey);
    }
    const int samples = colorType == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2 : colorType == SPNG_COLOR_TYPE_TRUECOLOR ? 3 : 1;
    // Rounds up to whole bytes, as PNG rows do. 2-bit grey takes (8 + 7) / 8 = 1 byte a row,
    // 16-bit RGB takes (192 + 7) / 8 = 24.
    const size_t rowBytes = (size_t(4) * samples * depth + 7) / 8;
    std::vector<unsigned char> rows(rowBytes * 3);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<unsigned char>(i * 53 + 7);
    // SPNG_FMT_PNG takes the rows in the file's own layout, so the length must be exactly three
    // rows. Finalizing adds the end of the file, without which the buffer could not be fetched.
    if (spng_encode_image(encoder, rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
        size_t size = 0;
        int error = 0;
        void* png = spng_get_png_buffer(encoder, &size, &error);
        if (png) write(name, png, size);
        // The buffer belongs to the caller once fetched, so freeing the context does not release
        // it; a null pointer is fine here.
        std::free(png);
    }
    spng_ctx_free(encoder);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    folder = argv[1];
    // Both sides are odd, so the 4:2:0 JPEG below has to round its halved colour planes up, to 4 x
    // 3.
    const int width = 7, height = 5;
    for (int channels = 1; channels <= 4; ++channels) {
        std::vector<unsigned char> pixels(size_t(width * height * channels));
        // The cast wraps at 256: byte 6 is 233 and byte 7 is 270 - 256 = 14. As 37 is odd, the at
        // most 140 bytes of an image all differ.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 37 + 11);
        const std::string base = folder + "/seed" + std::to_string(channels);
        stbi_write_png((base + ".png").c_str(), width, height, channels, pixels.data(), width * channels);
        stbi_write_tga((base + ".tga").c_str(), width, height, channels, pixels.data());
    }

    for (const char* name : {"tiny.jpg", "tiny-grey.jpg", "tiny-progressive.jpg"}) {
        FILE* in = std::fopen((std::string("tests/data/renderer/") + name).c_str(), "rb");
        if (!in) continue;
        std::vector<unsigned char> bytes(4096);
        // Takes at most the 4096 bytes of the buffer; size is what was really read, so a shorter
        // fixture is written without padding.
        size_t size = std::fread(bytes.data(), 1, bytes.size(), in);
        std::fclose(in);
        write(name, bytes.data(), size);
    }

    writePng("grey16-alpha.png", SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 16, false);
    writePng("rgb16.png", SPNG_COLOR_TYPE_TRUECOLOR, 16, false);
    writePng("grey2-transparent.png", SPNG_COLOR_TYPE_GRAYSCALE, 2, false);
    writePng("grey16-transparent.png", SPNG_COLOR_TYPE_GRAYSCALE, 16, false);
    writePng("palette-transparent.png", SPNG_COLOR_TYPE_INDEXED, 2, true);

    std::vector<unsigned char> cmyk(size_t(width * height * 4));
    for (size_t i = 0; i < cmyk.size(); ++i) cmyk[i] = static_cast<unsigned char>(i * 29 + 3);
    tjhandle compressor = tjInitCompress();
    // Null with size 0 makes tjCompress2 allocate the output itself, which is why it is released
    // with tjFree and not with free.
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    if (compressor &&
        tjCompress2(compressor, cmyk.data(), width, 0, height, TJPF_CMYK, &jpeg, &jpegSize, TJSAMP_420, 90, 0) == 0)
        write("cmyk.jpg", jpeg, jpegSize);
    tjFree(jpeg);
    if (compressor) tjDestroy(compressor);

    // The start marker and the first two bytes of an APP0 segment, ending where the segment's
    // length should follow.
    const unsigned char jpegCut[] = {0xFF, 0xD8, 0xFF, 0xE0};
    write("jpeg-cut.jpg", jpegCut, sizeof jpegCut);
    unsigned char tga64[18 + 64] = {0, 0, 2};
    // A 2 x 2 image at 64 bits a pixel. Its pixels would take 32 bytes, and 64 follow the 18-byte
    // header, so the odd depth is the problem and not missing data.
    tga64[12] = 2, tga64[14] = 2, tga64[16] = 64;
    write("tga64.tga", tga64, sizeof tga64);
    unsigned char tgaHuge[18 + 16] = {0, 0, 2};
    // Width and height are stored low byte first: 0x60, 0xEA is 0xEA60, or 60000. At 4 bytes a
    // pixel that claims 14.4 billion bytes, more than 32 bits can count, with only 16 behind the
    // header.
    tgaHuge[12] = 0x60, tgaHuge[13] = 0xEA, tgaHuge[14] = 0x60, tgaHuge[15] = 0xEA, tgaHuge[16] = 32;
    write("tga-huge.tga", tgaHuge, sizeof tgaHuge);
    return 0;
}
