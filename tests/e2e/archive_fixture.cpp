// Writes a level as games ship them, for the viewer to open by its command
// line: no XML scripts, only images and a .shader file.
//
//   archive_fixture DIR
//
// DIR/e2e.pk3         maps/arena.bsp, maps/zother.bsp, the images, scripts/e2e.shader
// DIR/game/maps/arena.bsp, DIR/game/pak0.pk3 (the images and the .shader file),
// DIR/game/broken.pk3 (a damaged archive)
//
// The arena's spawn point stands at (0, -50, 0) looking along +y (angle 90);
// 40 units above it the camera sees, at y = 200: a red square on the left, a
// green one in the middle (its texture is named "textures/e2e/Green", the
// image "green.tga"), a blue one on the right whose image only the .shader
// file names, and below the green one a square without any image (grey
// checker). A square marked nodraw in the .shader file stands in front of the
// green one. From the origin looking along +x the camera would see none of it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bsp/bspwriter.h"
#include "fixturelevel.h"
#include "levelgen/zipwriter.h"

namespace fs = std::filesystem;

namespace {

// A solid 8 x 8 uncompressed true-colour TGA.
std::string tga(uint8_t r, uint8_t g, uint8_t b) {
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = 8;
    out[14] = 8;
    out[16] = 24;
    for (int i = 0; i < 64; ++i) {
        out.push_back(static_cast<char>(b));
        out.push_back(static_cast<char>(g));
        out.push_back(static_cast<char>(r));
    }
    return out;
}

// A square in the plane y = `y`, facing -y, seen from y < `y` looking along +y
// (screen right is -x): x from x0 to x1, z from z0 to z1.
void addSquare(BspWriter& w, float y, float x0, float x1, float z0, float z1, int32_t texture) {
    const float corners[4][2] = {{x1, z0}, {x0, z0}, {x0, z1}, {x1, z1}};
    BspVertex vertices[4] = {};
    for (int i = 0; i < 4; ++i) {
        BspVertex& v = vertices[i];
        v.position[0] = corners[i][0];
        v.position[1] = y;
        v.position[2] = corners[i][1];
        v.texCoord[0] = i == 1 || i == 2 ? 1.0f : 0.0f;
        v.texCoord[1] = i >= 2 ? 1.0f : 0.0f;
        v.lightmapCoord[0] = 0.5f;
        v.lightmapCoord[1] = 0.5f;
        v.normal[1] = -1;
    }
    addSquareFace(w, vertices, texture, 0);
}

std::vector<uint8_t> arena() {
    BspWriter w;
    w.entities =
        "{\n\"classname\" \"worldspawn\"\n}\n"
        "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"0 -50 0\"\n\"angle\" \"90\"\n}\n";
    for (const char* name : {"textures/e2e/red", "textures/e2e/Green", "textures/e2e/blue", "textures/e2e/plain",
                             "textures/e2e/hidden"})
        w.textures.push_back(BspWriter::makeTexture(name));
    // Brightened to half, doubled by the material: the images' own colours.
    BspLightmap lightmap;
    for (uint8_t& byte : lightmap.rgb) byte = 51;
    w.lightmaps = {lightmap};
    addSquare(w, 200, 60, 140, 20, 60, 0);
    addSquare(w, 200, -40, 40, 20, 60, 1);
    addSquare(w, 200, -140, -60, 20, 60, 2);
    addSquare(w, 200, -40, 40, -60, -20, 3);
    addSquare(w, 150, -40, 40, 20, 60, 4);
    splitIntoTwoRooms(w, 5);
    return w.build();
}

std::string bytesOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

const char kShaderFile[] =
    "// the e2e surfaces\n"
    "textures/e2e/blue\n{\n\t{\n\t\tmap $lightmap\n\t}\n\t{\n\t\tmap textures/e2e/bluestage.tga\n"
    "\t\tblendFunc GL_DST_COLOR GL_ZERO\n\t}\n}\n"
    "textures/e2e/hidden\n{\n\tsurfaceparm nodraw\n}\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const fs::path dir = argv[1];
    fs::create_directories(dir / "game/maps");
    const std::string level = bytesOf(arena());
    BspWriter other;
    other.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
    const std::string otherLevel = bytesOf(other.build());

    const std::vector<ZipEntry> assets = {
        {"textures/e2e/red.tga", tga(255, 0, 0)},
        {"textures/e2e/green.tga", tga(0, 255, 0)},
        {"textures/e2e/bluestage.tga", tga(0, 0, 255)},
        {"scripts/e2e.shader", kShaderFile},
    };
    std::vector<ZipEntry> pk3 = {{"maps/zother.bsp", otherLevel}, {"maps/arena.bsp", level}};
    pk3.insert(pk3.end(), assets.begin(), assets.end());
    bool ok = writeZipFile((dir / "e2e.pk3").string(), pk3);
    ok = writeZipFile((dir / "game/pak0.pk3").string(), assets) && ok;
    const std::string broken = zipArchive({{"textures/e2e/red.tga", tga(9, 9, 9)}});
    FILE* f = std::fopen((dir / "game/broken.pk3").string().c_str(), "wb");
    ok = f && std::fwrite(broken.data(), 1, broken.size() / 2, f) == broken.size() / 2 && ok;
    if (f) std::fclose(f);
    f = std::fopen((dir / "game/maps/arena.bsp").string().c_str(), "wb");
    ok = f && std::fwrite(level.data(), 1, level.size(), f) == level.size() && ok;
    if (f) std::fclose(f);
    return ok ? 0 : 1;
}
