// Writes a small level with its scripts and shaders into a folder laid out
// as the viewer expects it (data/maps/basin.bsp, data/scripts/*.xml,
// shaders/*), sound or damaged in one of a few ways.
//
//   level_fixture DIR [sound|truncated|offsets|indices|fly|wall] [pk3]
//
// With "pk3" the level goes into DIR/level.pk3 as maps/basin.bsp instead.
// "wall" is the sound level with a red wall added in front of the start, two
// player starts (the origin looking along +x, and x = 300 in the second room
// looking at its wall) and a light in view.
// "fly" is a level for flying through: the first room shows nothing straight
// ahead of the start, and a bright wall stands at x = 400 in the second room,
// which the first cannot see.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bsp/bspwriter.h"
#include "fixturelevel.h"
#include "levelgen/zipwriter.h"

namespace fs = std::filesystem;

namespace {

// Beside the "lit" material: "project", and "testmat", the viewer's own test
// material, drawn with the lit shaders.
const char* const kFiles[][2] = {
    {"data/scripts/project.xml",
     "<material name='project' light='false' transparent='true'><shader>"
     "<vertex source='shaders/lit.vert'/><fragment source='shaders/project.frag'/></shader></material>\n"},
    {"data/scripts/testmat.xml",
     "<material name='testmat' light='false' transparent='false'><shader>"
     "<vertex source='shaders/lit.vert'/><fragment source='shaders/lit.frag'/></shader></material>\n"},
    {"shaders/project.frag",
     "#version 110\nuniform sampler2D lightmap;\nuniform int manip_x;\nuniform int manip_y;\n"
     "void main() {\n"
     "  vec3 c = texture2D(lightmap, gl_TexCoord[1].st).rgb;\n"
     "  gl_FragColor = vec4(c, 0.25 + 0.25 * float(manip_x + manip_y));\n}\n"},
};

// A square at x facing the origin, wound so the viewer's culling keeps it.
void addQuad(BspWriter& w, float x, float y0, float y1, int32_t texture, int32_t lightmap) {
    const float corners[4][2] = {{y0, -40}, {y1, -40}, {y1, 40}, {y0, 40}};
    BspVertex vertices[4] = {};
    for (int i = 0; i < 4; ++i) {
        BspVertex& v = vertices[i];
        v.position[0] = x;
        v.position[1] = corners[i][0];
        v.position[2] = corners[i][1];
        v.lightmapCoord[0] = (corners[i][0] - y0) / (y1 - y0);
        v.lightmapCoord[1] = (corners[i][1] + 40) / 80;
        v.normal[0] = -1;
    }
    addSquareFace(w, vertices, texture, lightmap);
}

// Two rooms split at x = 200, each seeing only itself; the origin is in the
// first, facing three walls: lit, "project" and one whose script is missing.
BspWriter level(bool redWall = false) {
    BspWriter w;
    w.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
    if (redWall)
        w.entities +=
            "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"0 0 -40\"\n\"angle\" \"0\"\n}\n"
            "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"300 0 -40\"\n\"angle\" \"0\"\n}\n"
            "{\n\"classname\" \"light\"\n\"origin\" \"120 -70 0\"\n\"light\" \"300\"\n}\n";
    for (const char* name : {"textures/e2e/lit", "noshader", "textures/e2e/project", "textures/e2e/nowhere"})
        w.textures.push_back(BspWriter::makeTexture(name));
    BspLightmap lightmap;
    for (size_t i = 0; i < sizeof lightmap.rgb; ++i) lightmap.rgb[i] = static_cast<uint8_t>(i * 7);
    w.lightmaps = {lightmap, lightmap};
    addQuad(w, 150, -120, -40, 0, 0);
    addQuad(w, 150, -40, 40, 2, 1);
    addQuad(w, 150, 40, 120, 3, -1);
    addQuad(w, 150, -20, 20, 1, 0);  // noshader: never drawn
    if (redWall) {
        BspLightmap red;
        for (size_t i = 0; i < sizeof red.rgb; ++i) red.rgb[i] = i % 3 == 0 ? 100 : 0;
        w.lightmaps.push_back(red);
        addQuad(w, 100, -30, 30, 0, 2);
    }
    addQuad(w, 400, -100, 100, 0, 1);
    splitIntoTwoRooms(w, redWall ? 5 : 4);
    return w;
}

BspWriter flyLevel() {
    BspWriter w;
    w.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
    w.textures.push_back(BspWriter::makeTexture("textures/e2e/lit"));
    BspLightmap lightmap;
    for (uint8_t& byte : lightmap.rgb) byte = 100;
    w.lightmaps = {lightmap};
    addQuad(w, 150, -120, -60, 0, 0);
    addQuad(w, 400, -100, 100, 0, 0);
    splitIntoTwoRooms(w, 1);
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [sound|truncated|offsets|indices|fly|wall]\n", argv[0]);
        return 2;
    }
    const fs::path dir = argv[1];
    const std::string mode = argc > 2 ? argv[2] : "sound";
    if (mode != "sound" && mode != "truncated" && mode != "offsets" && mode != "indices" &&
        mode != "fly" && mode != "wall") {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    writeTextFiles(dir, kLitMaterialFiles);
    writeTextFiles(dir, kFiles);

    BspWriter w = mode == "fly" ? flyLevel() : level(mode == "wall");
    if (mode == "indices") {
        w.leaffaces[1] = 4000;
        w.faces[0].firstMeshvert = 1 << 29;
        w.faces[2].texture = 99;
        w.faces[4].lightmap = 12;
        w.nodes[0].front = 7;
        w.leafs[1].cluster = 40;
        w.meshverts[9] = -1;
    }
    std::vector<uint8_t> bytes = w.build();
    if (mode == "truncated") bytes.resize(bytes.size() * 2 / 3);
    if (mode == "offsets") {
        BspWriter::setDirectoryEntry(bytes, LUMP_FACES, 0x7ffffff0, 1040);
        BspWriter::setDirectoryEntry(bytes, LUMP_LIGHTMAPS, -4, 49152);
        BspWriter::setDirectoryEntry(bytes, LUMP_VISDATA, 8, 0x7fffffff);
    }
    if (argc > 3 && std::string(argv[3]) == "pk3")
        return writeZipFile((dir / "level.pk3").string(),
                            {{"maps/basin.bsp", std::string(bytes.begin(), bytes.end())}})
                   ? 0
                   : 1;
    fs::create_directories(dir / "data/maps");
    std::ofstream out(dir / "data/maps/basin.bsp", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
}
