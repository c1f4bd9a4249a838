// Writes the inputs of the archive measurement into a folder:
//   archivebench DIR
// The same level of 10 000 faces, 60 textures and 30 lightmaps twice:
//   DIR/plain:   data/maps/bench.bsp with an XML script, a shader pair and a
//                TGA image per texture, as the bundled level has them;
//   DIR/archive: bench.pk3 holding maps/bench.bsp and the images only, for
//                level materials.
// Measurement inputs, written into build folders, never committed.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bsp/bspwriter.h"
#include "levelgen/generatedfiles.h"
#include "levelgen/zipwriter.h"

namespace {

// Builds one synthetic level in memory and writes it in two layouts, so that loose files and a
// package can be compared on equal content. level() fills the writer's arrays and returns the map
// bytes once; main() reuses those bytes for both layouts. One loop over the textures then makes
// each image with tga() and adds it to both lists. The texture count drives the names in the map,
// the images and the scripts, so all of these must keep the same numbering from 0.
constexpr int kSide = 100;  // 100 x 100 faces
constexpr int kTextures = 60;
constexpr int kLightmaps = 30;
constexpr int kImageSide = 256;

// An uncompressed 24-bit TGA is an 18-byte header followed by raw pixels. Fields left at zero mean
// no image id and no colour map.
std::string tga(int seed) {
    std::string out(18, '\0');
    out[2] = 2;
    // Sizes are 16-bit values with the low byte first: 256 is stored as 0 and then 1.
    out[12] = static_cast<char>(kImageSide & 0xFF);
    out[13] = static_cast<char>(kImageSide >> 8);
    out[14] = static_cast<char>(kImageSide & 0xFF);
    out[15] = static_cast<char>(kImageSide >> 8);
    out[16] = 24;
    for (int y = 0; y < kImageSide; ++y)
        for (int x = 0; x < kImageSide; ++x) {
            // TGA stores blue, green, red. The mask wraps each value to a byte: with seed 2 the
            // blue ramp runs through its range twice across a row.
            out.push_back(static_cast<char>((x * seed) & 0xFF));
            out.push_back(static_cast<char>((y + seed * 7) & 0xFF));
            out.push_back(static_cast<char>((x ^ y) + seed));
        }
    return out;
}

std::vector<uint8_t> level() {
    BspWriter w;
    w.entities = "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"info_player_deathmatch\"\n"
                 "\"origin\" \"1600 1600 0\"\n\"angle\" \"45\"\n}\n";
    for (int t = 0; t < kTextures; ++t) w.textures.push_back(BspWriter::makeTexture("textures/bench/b" + std::to_string(t)));
    for (int l = 0; l < kLightmaps; ++l) {
        BspLightmap lightmap;
        // Bytes cycle through 40 to 99. The lightmap number shifts the cycle, so no two of the 30
        // lightmaps are equal.
        for (size_t i = 0; i < sizeof lightmap.rgb; ++i) lightmap.rgb[i] = static_cast<uint8_t>(40 + (i + l) % 60);
        w.lightmaps.push_back(lightmap);
    }
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
            // Read before the corners are added, so it is the index of this face's first vertex.
            // Neighbouring faces do not share vertices, because each needs texture coordinates
            // that start again at 0.
            const int32_t first = static_cast<int32_t>(w.vertexes.size());
            const float x0 = i * 32.0f, y0 = j * 32.0f;
            const float corners[4][2] = {{x0, y0}, {x0 + 32, y0}, {x0 + 32, y0 + 32}, {x0, y0 + 32}};
            for (int c = 0; c < 4; ++c) {
                BspVertex v = {};
                v.position[0] = corners[c][0];
                v.position[1] = corners[c][1];
                v.position[2] = -64;
                // Corners 1 and 2 lie on the high x edge, 2 and 3 on the high y edge, so each face
                // shows its image exactly once.
                v.texCoord[0] = c == 1 || c == 2 ? 1.0f : 0.0f;
                v.texCoord[1] = c >= 2 ? 1.0f : 0.0f;
                v.lightmapCoord[0] = v.texCoord[0];
                v.lightmapCoord[1] = v.texCoord[1];
                v.normal[2] = 1;
                w.vertexes.push_back(v);
            }
            BspFace face = {};
            // Read before the face is added, so it is the index the face will get. Face 65 takes
            // texture 5 and lightmap 5, face 95 texture 35 and lightmap 5: as 30 divides 60, a
            // texture always meets the same lightmap.
            const int32_t f = static_cast<int32_t>(w.faces.size());
            face.texture = f % kTextures;
            face.type = 1;
            face.firstVertex = first;
            face.numVertices = 4;
            face.firstMeshvert = static_cast<int32_t>(w.meshverts.size());
            face.numMeshverts = 6;
            face.lightmap = f % kLightmaps;
            // Offsets from firstVertex, not absolute indices, so the same two triangles serve
            // every face.
            for (int32_t m : {0, 1, 2, 0, 2, 3}) w.meshverts.push_back(m);
            w.faces.push_back(face);
        }
    w.planes = {{{1, 0, 0}, 1e6f}};
    // A negative child is the complement of a leaf index: -1 names leaf 0 and -2 names leaf 1.
    w.nodes = {{0, -1, -2, {0, 0, 0}, {0, 0, 0}}};
    BspLeaf a = {}, b = {};
    a.cluster = 0;
    a.numLeafFaces = static_cast<int32_t>(w.faces.size());
    b.cluster = -1;
    // The second leaf's range starts at the end of the list and its count stays zero, so it holds
    // no faces.
    b.firstLeafFace = a.numLeafFaces;
    w.leafs = {a, b};
    for (int32_t f = 0; f < a.numLeafFaces; ++f) w.leaffaces.push_back(f);
    return w.build();
}

const char kVertex[] =
    "#version 120\nvoid main()\n{\n    gl_TexCoord[0] = gl_MultiTexCoord0;\n    gl_TexCoord[1] = gl_MultiTexCoord1;\n"
    "    gl_FrontColor = gl_Color;\n    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n}\n";
// The factor 2 lets a lightmap brighten as well as darken: 0.5 leaves the surface unchanged.
const char kFragment[] =
    "#version 120\nuniform sampler2D base;\nuniform sampler2D lightmap;\nvoid main()\n{\n"
    "    vec3 surface = texture2D(base, gl_TexCoord[0].st).rgb;\n"
    "    vec3 light = texture2D(lightmap, gl_TexCoord[1].st).rgb;\n"
    "    gl_FragColor = vec4(surface * light * 2.0, 1.0);\n}\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const std::vector<uint8_t> bsp = level();
    // The shader arrays end in a null character, which sizeof counts; the - 1 keeps it out of the
    // files.
    std::vector<GeneratedFile> plain = {{"data/maps/bench.bsp", bsp},
                                        {"data/shaders/lightmapped.vert", std::vector<uint8_t>(kVertex, kVertex + sizeof kVertex - 1)},
                                        {"data/shaders/lightmapped.frag", std::vector<uint8_t>(kFragment, kFragment + sizeof kFragment - 1)}};
    std::vector<ZipEntry> archive = {{"maps/bench.bsp", std::string(bsp.begin(), bsp.end())}};
    for (int t = 0; t < kTextures; ++t) {
        const std::string name = "b" + std::to_string(t);
        // Seeds start at 1, since seed 0 would make the blue channel zero everywhere.
        const std::string image = tga(t + 1);
        const std::string script = "<material name='" + name + "' light='false' transparent='false'>"
                                   "<texture source='data/textures/" + name + ".tga' name='base'/>"
                                   "<texture source='external' name='lightmap'/><shader>"
                                   "<vertex source='data/shaders/lightmapped.vert'/>"
                                   "<fragment source='data/shaders/lightmapped.frag'/></shader></material>\n";
        plain.push_back({"data/textures/" + name + ".tga", std::vector<uint8_t>(image.begin(), image.end())});
        plain.push_back({"data/scripts/" + name + ".xml", std::vector<uint8_t>(script.begin(), script.end())});
        // Without its extension this path equals the texture name stored in the map.
        archive.push_back({"textures/bench/" + name + ".tga", image});
    }
    for (const char* folder : {"/plain/data/maps", "/plain/data/shaders", "/plain/data/scripts", "/plain/data/textures"})
        std::filesystem::create_directories(root + folder);
    bool ok = writeGeneratedFiles(root + "/plain", plain);
    std::filesystem::create_directories(root + "/archive");
    // The write stands before && so that the package is still attempted after the loose files
    // failed.
    ok = writeZipFile(root + "/archive/bench.pk3", archive) && ok;
    return ok ? 0 : 1;
}
