#include "levelgen/shaderlevel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bsp/bspwriter.h"
#include "levelgen/gridlevel.h"
#include "levelgen/images.h"
#include "levelgen/levelbuilder.h"
#include "levelgen/portalwriter.h"
#include "levelgen/proceduralimages.h"

const char* const kGeneratedSkyShader = "textures/gen/sky";
const char* const kGeneratedFogShader = "textures/gen/fog";

namespace {

// 19 sets of wall, floor and ceiling: 57 shaders, with the panel, the water
// and the fog 60. Rooms whose faces cycle through 5 sets' materials reach
// every set's on a grid of 4 x 4 rooms or more.
constexpr int kSets = 19;
constexpr int kCycle = 5;
constexpr int kSetShaders = 3 * kSets;
// The ceiling of set 2: a sky over part of the ceilings of the spawn room of
// the 10k grid and of the first room of the 1k one.
constexpr int kSkyTexture = 3 * 2 + 2;
constexpr int kImageSize = 64;

std::string setShaderName(int t) {
    if (t == kSkyTexture) return kGeneratedSkyShader;
    char name[32];
    std::snprintf(name, sizeof name, "textures/gen/s%02d", t);
    return name;
}

// A number with up to three decimals, as shader files write them.
std::string num(int thousandths) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%d.%03d", thousandths < 0 ? "-" : "", std::abs(thousandths) / 1000,
                  std::abs(thousandths) % 1000);
    return text;
}

// The stages of set shader t; kinds repeat every 8 shaders, their numbers
// change from one shader to the next.
std::string setShaderStages(int t) {
    const std::string image = setShaderName(t) + ".tga";
    const std::string lightmap = "\t{\n\t\tmap $lightmap\n\t\tblendFunc filter\n\t}\n";
    const int v = t * 37 % 100;  // 0..99, different for neighbouring shaders
    switch (t % 8) {
        case 0:  // lightmap, then the image filtered onto it
            return "\t{\n\t\tmap $lightmap\n\t\trgbGen identity\n\t}\n\t{\n\t\tmap " + image +
                   "\n\t\tblendFunc filter\n\t}\n";
        case 1:  // image, lightmap, the image again added, pulsing: a light
                 // fitting glowing with its own picture, one image in two
                 // stages of one pass
            return "\t{\n\t\tmap " + image + "\n\t}\n" + lightmap + "\t{\n\t\tmap " + image +
                   "\n\t\tblendFunc add\n\t\trgbGen wave sin 0.25 0.25 " + num(v * 10) + " " +
                   num(300 + v * 5) + "\n\t}\n";
        case 2:  // scrolling and rotating image
            return "\t{\n\t\tmap " + image + "\n\t\ttcMod scroll " + num(20 + v) + " " + num(10 + v / 2) +
                   "\n\t\ttcMod rotate " + std::to_string(3 + v % 7) + "\n\t}\n" + lightmap;
        case 3:  // turbulent, stretching image
            return "\t{\n\t\tmap " + image + "\n\t\ttcMod turb 0 " + num(30 + v / 4) + " " + num(v * 10) +
                   " " + num(150 + v) + "\n\t\ttcMod stretch sin 1 " + num(40 + v / 5) + " 0 " +
                   num(200 + v) + "\n\t}\n" + lightmap;
        case 4:  // four frames
            return "\t{\n\t\tanimMap " + std::to_string(1 + t % 4) +
                   " textures/gen/anim0.tga textures/gen/anim1.tga textures/gen/anim2.tga "
                   "textures/gen/anim3.tga\n\t}\n" +
                   lightmap;
        case 5:
            if ((t / 8) % 2 == 0) {  // a grate: holes where the alpha is low
                return "\t{\n\t\tmap textures/gen/grate.tga\n\t\talphaFunc GE128\n\t\tdepthWrite\n\t}\n"
                       "\t{\n\t\tmap $lightmap\n\t\tblendFunc filter\n\t\tdepthFunc equal\n\t}\n";
            }
            // bars laid over the image, lit as a whole
            return "\t{\n\t\tmap " + image + "\n\t}\n\t{\n\t\tmap textures/gen/grate.tga\n\t\tblendFunc blend\n" +
                   "\t\talphaFunc GT0\n\t}\n" + lightmap;
        case 6:  // lit image, a fading glow blended over it
            return "\t{\n\t\tmap $lightmap\n\t}\n\t{\n\t\tmap " + image +
                   "\n\t\tblendFunc GL_DST_COLOR GL_ZERO\n\t}\n\t{\n\t\tmap textures/gen/glow.tga\n"
                   "\t\tblendFunc blend\n\t\talphaGen wave triangle 0.5 0.5 " +
                   num(v * 10) + " " + num(250 + v) + "\n\t\ttcMod scale 2 2\n\t}\n";
        default:  // a reflection added over the lit image
            return "\t{\n\t\tmap " + image + "\n\t}\n" + lightmap +
                   "\t{\n\t\tmap textures/gen/clouds.tga\n\t\ttcGen environment\n\t\tblendFunc add\n"
                   "\t\trgbGen const ( " +
                   num(150 + v) + " " + num(150 + v / 2) + " 0.250 )\n\t}\n";
    }
}

std::string shaderText() {
    std::string text = "// Generated: the shaders of the game-shader scaling levels.\n\n";
    for (int t = 0; t < kSetShaders; ++t) {
        if (t == kSkyTexture) continue;
        text += setShaderName(t) + "\n{\n" + setShaderStages(t) + "}\n\n";
    }
    text += std::string(kGeneratedSkyShader) +
            "\n{\n\tsurfaceparm sky\n\tsurfaceparm noimpact\n\tsurfaceparm nolightmap\n"
            "\tskyParms env/gensky 256 -\n\t{\n\t\tmap textures/gen/clouds.tga\n\t\tblendFunc add\n"
            "\t\ttcMod scale 3 3\n\t\ttcMod scroll 0.010 0.005\n\t}\n}\n\n";
    text += "textures/gen/panel\n{\n\t{\n\t\tmap textures/gen/panel.tga\n\t\trgbGen wave square 0.75 0.25 0 1\n"
            "\t}\n\t{\n\t\tmap $lightmap\n\t\tblendFunc GL_DST_COLOR GL_ZERO\n\t}\n}\n\n";
    text += "textures/gen/ripples\n{\n\tsurfaceparm trans\n\tsurfaceparm water\n\tcull none\n"
            "\tdeformVertexes wave 64 sin 0 2 0 0.5\n\t{\n\t\tmap textures/gen/ripples.tga\n\t\tblendFunc blend\n"
            "\t\talphaGen const 0.6\n\t\ttcMod scroll 0.030 0.010\n\t}\n\t{\n\t\tmap textures/gen/ripples.tga\n"
            "\t\tblendFunc add\n\t\trgbGen const ( 0.200 0.250 0.300 )\n\t\ttcMod scale 0.5 0.5\n"
            "\t\ttcMod scroll -0.020 0.020\n\t}\n}\n\n";
    text += std::string(kGeneratedFogShader) +
            "\n{\n\tsurfaceparm trans\n\tsurfaceparm nonsolid\n\tsurfaceparm fog\n\tsurfaceparm nolightmap\n"
            "\tfogParms ( 0.550 0.500 0.450 ) 512\n}\n";
    return text;
}

GeneratedFile image(const std::string& path, const RgbImage& picture) { return {path, encodeTga(picture)}; }

void setColour(float to[3], float r, float g, float b) {
    to[0] = r;
    to[1] = g;
    to[2] = b;
}

// Set shader t's own image: tiles or clouds in a colour of its own.
RgbImage setImage(int t) {
    const float r = 0.3f + 0.05f * static_cast<float>(t % 7), g = 0.3f + 0.05f * static_cast<float>(t % 5),
                b = 0.3f + 0.05f * static_cast<float>(t % 3);
    if (t % 3 == 1) {
        NoisePattern n;
        n.size = kImageSize;
        n.cells = 4 + t % 5;
        setColour(n.dark, r * 0.5f, g * 0.5f, b * 0.5f);
        setColour(n.light, r + 0.3f, g + 0.3f, b + 0.3f);
        n.seed = 1000u + static_cast<uint32_t>(t);
        return noiseImage(n);
    }
    TilePattern p;
    p.size = kImageSize;
    p.tileWidth = t % 2 ? 32 : 16;
    p.tileHeight = 16;
    p.rowShift = t % 4 == 0 ? 8 : 0;
    setColour(p.tileColor, r, g, b);
    setColour(p.groutColor, r * 0.4f, g * 0.4f, b * 0.4f);
    p.seed = 2000u + static_cast<uint32_t>(t);
    return tileImage(p);
}

RgbImage noise(int cells, float dr, float dg, float db, float lr, float lg, float lb, uint32_t seed) {
    NoisePattern n;
    n.size = kImageSize;
    n.cells = cells;
    setColour(n.dark, dr, dg, db);
    setColour(n.light, lr, lg, lb);
    n.seed = seed;
    return noiseImage(n);
}

// Bars 8 pixels apart: opaque on the bars, clear between them.
GeneratedFile grate() {
    RgbImage picture(kImageSize, kImageSize);
    std::vector<uint8_t> alpha(static_cast<size_t>(kImageSize) * kImageSize);
    for (int y = 0; y < kImageSize; ++y) {
        for (int x = 0; x < kImageSize; ++x) {
            const bool bar = x % 8 < 2 || y % 16 < 2;
            uint8_t* p = picture.at(x, y);
            p[0] = bar ? 90 : 0;
            p[1] = bar ? 80 : 0;
            p[2] = bar ? 70 : 0;
            alpha[static_cast<size_t>(y) * kImageSize + x] = bar ? 255 : 0;
        }
    }
    return {"textures/gen/grate.tga", encodeTgaWithAlpha(picture, alpha)};
}

bool overlaps(const float lo[3], const float hi[3], const float mins[3], const float maxs[3]) {
    for (int a = 0; a < 3; ++a)
        if (!(lo[a] < maxs[a] && hi[a] > mins[a])) return false;
    return true;
}

GridLevelParams gridParams(int roomsPerSide) {
    GridLevelParams params;
    params.roomsPerSide = roomsPerSide;
    params.textureSets = kSets;
    params.interleave = kCycle;
    return params;
}

GeneratedFile textFile(const std::string& path, const std::string& text) {
    return {path, std::vector<uint8_t>(text.begin(), text.end())};
}

}  // namespace

GeneratedFile shaderLevelFile(const std::string& name, int roomsPerSide) {
    const GridLevelParams params = gridParams(roomsPerSide);
    LevelDesc desc = gridLevel(params);
    // The grid's textures: the sets' first, then the panel and the water.
    for (int t = 0; t < kSetShaders; ++t) desc.textures[static_cast<size_t>(t)].name = setShaderName(t);
    desc.textures[kSetShaders].name = "textures/gen/panel";
    desc.textures[kSetShaders + 1].name = "textures/gen/ripples";
    desc.message = "Game shaders, grid " + std::to_string(roomsPerSide) + " x " + std::to_string(roomsPerSide);
    BspWriter w = buildLevel(desc);

    // The fog: over the spawn room and the one it looks into (or the one
    // behind it, on the last column), from below the floor to knee height.
    const int k = std::max(roomsPerSide, 1), centre = k / 2, pitch = gridPitch(params);
    const int first = centre + 1 < k ? centre : std::max(centre - 1, 0);
    const int last = std::min(first + 1, k - 1);
    const float mins[3] = {static_cast<float>(first * pitch - 8), static_cast<float>(centre * pitch - 8), -8.0f};
    const float maxs[3] = {static_cast<float>(last * pitch + params.roomSize + 8),
                           static_cast<float>(centre * pitch + params.roomSize + 8), 48.0f};
    // Compilers list a fog's shader among the textures, as the brush's.
    w.textures.push_back(BspWriter::makeTexture(kGeneratedFogShader));
    const int32_t fog = w.addFogBox(kGeneratedFogShader, mins, maxs);
    for (BspFace& face : w.faces) {
        if (face.numVertices <= 0) continue;
        float lo[3], hi[3];
        for (int a = 0; a < 3; ++a) lo[a] = hi[a] = w.vertexes[static_cast<size_t>(face.firstVertex)].position[a];
        for (int32_t v = 1; v < face.numVertices; ++v) {
            const float* p = w.vertexes[static_cast<size_t>(face.firstVertex + v)].position;
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], p[a]);
                hi[a] = std::max(hi[a], p[a]);
            }
        }
        if (overlaps(lo, hi, mins, maxs)) face.effect = fog;
    }
    return {"maps/" + name + ".bsp", w.build()};
}

std::vector<GeneratedFile> shaderLevelCompilerFiles(const std::string& name, int roomsPerSide) {
    const LevelDesc desc = gridLevel(gridParams(roomsPerSide));
    return {textFile("maps/" + name + ".prt", portalFileText(levelPortalFile(desc))),
            textFile("maps/" + name + ".lin", leakFileText(spawnLeakPath(desc)))};
}

std::vector<GeneratedFile> shaderGameFiles() {
    std::vector<GeneratedFile> files;
    const std::string text = shaderText();
    files.push_back(textFile("scripts/generated.shader", text));
    for (int t = 0; t < kSetShaders; ++t)
        if (t != kSkyTexture) files.push_back(image(setShaderName(t) + ".tga", setImage(t)));
    files.push_back(image("textures/gen/glow.tga", noise(4, 0.0f, 0.0f, 0.0f, 1.0f, 0.7f, 0.3f, 11)));
    files.push_back(image("textures/gen/clouds.tga", noise(8, 0.1f, 0.1f, 0.15f, 0.9f, 0.9f, 1.0f, 13)));
    files.push_back(image("textures/gen/panel.tga", noise(8, 0.2f, 0.3f, 0.5f, 0.7f, 0.9f, 1.0f, 17)));
    files.push_back(image("textures/gen/ripples.tga", noise(4, 0.0f, 0.1f, 0.3f, 0.2f, 0.5f, 0.7f, 19)));
    for (int f = 0; f < 4; ++f) {
        const float s = 0.25f * static_cast<float>(f);
        files.push_back(image("textures/gen/anim" + std::to_string(f) + ".tga",
                              noise(2 + f, 0.1f, 0.1f, 0.1f, 0.4f + s, 0.9f - s, 0.5f, 23u + static_cast<uint32_t>(f))));
    }
    files.push_back(grate());
    const char* const sides[] = {"rt", "lf", "bk", "ft", "up", "dn"};
    for (int s = 0; s < 6; ++s) {
        const float up = s == 4 ? 0.2f : (s == 5 ? -0.3f : 0.0f);
        files.push_back(image(std::string("env/gensky_") + sides[s] + ".tga",
                              noise(4, 0.2f + up, 0.3f + up, 0.6f + up, 0.6f + up, 0.7f + up, 0.9f + up,
                                    31u + static_cast<uint32_t>(s))));
    }
    return files;
}
