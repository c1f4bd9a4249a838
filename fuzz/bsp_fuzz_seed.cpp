// Writes the starting corpus of bsp_fuzz into the folder given as argv[1]:
// small sound levels that reach every lump, one without visibility, one with
// "project" and transparent faces, one with a light grid, and one with
// cross-references already out of range. bsp_fuzz reads a texture's FaceFact
// mask from the low bits of its surfaceFlags.
#include <cstdio>
#include <cstring>
#include <string>

#include "bsp/bspwriter.h"
#include "bsp/facepasses.h"

namespace {

BspFace polygon(int32_t texture, int32_t firstVertex, int32_t firstMeshvert, int32_t lightmap) {
    BspFace f;
    std::memset(&f, 0, sizeof f);
    f.texture = texture;
    f.type = FACE_POLYGON;
    f.firstVertex = firstVertex;
    f.numVertices = 4;
    f.firstMeshvert = firstMeshvert;
    f.numMeshverts = 6;
    f.lightmap = lightmap;
    return f;
}

BspLeaf leaf(int32_t cluster, int32_t firstLeafFace, int32_t numLeafFaces) {
    return BspLeaf{cluster, 0, {0, 0, 0}, {0, 0, 0}, firstLeafFace, numLeafFaces, 0, 0};
}

BspVertex vertex(float x, float y, float z) {
    BspVertex v;
    std::memset(&v, 0, sizeof v);
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    return v;
}

// Two rooms split by x = 0 and then y = 0: three leaves, two clusters.
BspWriter twoRooms() {
    BspWriter w;
    w.entities = "{ \"classname\" \"worldspawn\" }";
    w.textures = {BspWriter::makeTexture("textures/base/floor"), BspWriter::makeTexture("noshader"),
                  BspWriter::makeTexture("textures/fx/project"), BspWriter::makeTexture("textures/fx/water")};
    w.textures[0].surfaceFlags = FACE_HAS_MATERIAL;
    w.textures[2].surfaceFlags = FACE_HAS_MATERIAL | FACE_PROJECT;
    w.textures[3].surfaceFlags = FACE_HAS_MATERIAL | FACE_TRANSPARENT;
    w.planes = {{{1, 0, 0}, 0}, {{0, 1, 0}, 0}};
    w.nodes = {{0, 1, -3, {0, 0, 0}, {0, 0, 0}}, {1, -1, -2, {0, 0, 0}, {0, 0, 0}}};
    w.leafs = {leaf(0, 0, 1), leaf(1, 1, 2), leaf(-1, 3, 0)};
    w.leaffaces = {0, 1, 0};
    w.vertexes = {vertex(1, 1, 0),  vertex(2, 1, 0),  vertex(2, 2, 0),  vertex(1, 2, 0),
                  vertex(1, -1, 0), vertex(2, -1, 0), vertex(2, -2, 0), vertex(1, -2, 0)};
    w.meshverts = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    w.faces = {polygon(0, 0, 0, 0), polygon(1, 4, 6, -1)};
    w.lightmaps.resize(1);
    w.visHeader = {2, 1};
    w.visBits = {0x03, 0x03};
    return w;
}

bool write(const BspWriter& w, const std::string& dir, const char* name) {
    if (w.writeFile(dir + "/" + name)) return true;
    std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 1;
    }
    const std::string dir = argv[1];

    BspWriter sound = twoRooms();

    BspWriter noVis = twoRooms();
    noVis.visHeader = {0, 0};
    noVis.visBits.clear();

    BspWriter mixed = twoRooms();
    mixed.faces[0].texture = 3;
    mixed.faces[1].texture = 2;
    mixed.faces.push_back(polygon(0, 0, 6, 0));
    mixed.leaffaces = {0, 2, 1, 0, 2};
    mixed.leafs = {leaf(0, 0, 2), leaf(1, 2, 3), leaf(-1, 5, 0)};

    BspWriter damaged = twoRooms();
    damaged.nodes[1].front = 0;
    damaged.leaffaces[2] = 9;
    damaged.faces[1].lightmap = 4;
    damaged.meshverts[5] = 7;
    damaged.visHeader = {4, 1};

    // No Models lump: the fuzzer finds model 0's box by itself; the row of
    // cells reads the grid from the start.
    BspWriter lit = twoRooms();
    lit.entities = "{ \"classname\" \"worldspawn\" \"gridsize\" \"32 32 64\" }";
    for (int cell = 0; cell < 12; ++cell) {
        const uint8_t bytes[8] = {static_cast<uint8_t>(cell * 20), 40, 60, 90, 30, 10, static_cast<uint8_t>(cell * 21),
                                  static_cast<uint8_t>(cell * 37)};
        lit.lightGrid.insert(lit.lightGrid.end(), bytes, bytes + 8);
    }

    bool ok = write(sound, dir, "two-rooms.bsp");
    ok = write(lit, dir, "two-rooms-lit.bsp") && ok;
    ok = write(noVis, dir, "two-rooms-novis.bsp") && ok;
    ok = write(mixed, dir, "two-rooms-mixed.bsp") && ok;
    ok = write(damaged, dir, "two-rooms-damaged.bsp") && ok;
    return ok ? 0 : 1;
}
