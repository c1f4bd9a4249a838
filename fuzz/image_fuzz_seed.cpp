// Writes the starting corpus of image_fuzz into the folder given as argv[1]:
// small valid images of every channel count in the formats textures come in,
// the JPEG test fixtures (run from the project root), and the damaged headers
// that broke older decoders. JPEGs are copied, not encoded: the encoder's
// JPEG path shifts negative integers, which the sanitizer stops at.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string folder;

void write(const std::string& name, const void* bytes, size_t size) {
    FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!file) return;
    std::fwrite(bytes, 1, size, file);
    std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    folder = argv[1];
    const int width = 7, height = 5;
    for (int channels = 1; channels <= 4; ++channels) {
        std::vector<unsigned char> pixels(size_t(width * height * channels));
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 37 + 11);
        const std::string base = folder + "/seed" + std::to_string(channels);
        stbi_write_png((base + ".png").c_str(), width, height, channels, pixels.data(), width * channels);
        stbi_write_tga((base + ".tga").c_str(), width, height, channels, pixels.data());
        stbi_write_bmp((base + ".bmp").c_str(), width, height, channels, pixels.data());
    }

    for (const char* name : {"tiny.jpg", "tiny-grey.jpg", "tiny-progressive.jpg"}) {
        FILE* in = std::fopen((std::string("tests/data/renderer/") + name).c_str(), "rb");
        if (!in) continue;
        std::vector<unsigned char> bytes(4096);
        size_t size = std::fread(bytes.data(), 1, bytes.size(), in);
        std::fclose(in);
        write(name, bytes.data(), size);
    }

    const unsigned char jpegCut[] = {0xFF, 0xD8, 0xFF, 0xE0};
    write("jpeg-cut.jpg", jpegCut, sizeof jpegCut);
    unsigned char tga64[18 + 64] = {0, 0, 2};
    tga64[12] = 2, tga64[14] = 2, tga64[16] = 64;
    write("tga64.tga", tga64, sizeof tga64);
    unsigned char tgaHuge[18 + 16] = {0, 0, 2};
    tgaHuge[12] = 0x60, tgaHuge[13] = 0xEA, tgaHuge[14] = 0x60, tgaHuge[15] = 0xEA, tgaHuge[16] = 32;
    write("tga-huge.tga", tgaHuge, sizeof tgaHuge);
    return 0;
}
