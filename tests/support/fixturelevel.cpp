/*
 * Builds small BSP levels in memory by appending records to a BspWriter, and writes text files for
 * the tests to load. A quad goes through addSquareFace, which ties its vertices, meshverts and
 * face record together by index. splitIntoTwoRooms has to come after the faces, because it shares
 * out those present when it is called.
 */
#include "fixturelevel.h"

#include <fstream>

// The script names both shaders by the same relative paths as the entries after it, so a rename
// must change both places.
const char* const kLitMaterialFiles[3][2] = {
    {"data/scripts/lit.xml",
     "<material name='lit' light='false' transparent='false'><shader>"
     "<vertex source='shaders/lit.vert'/><fragment source='shaders/lit.frag'/></shader></material>\n"},
    {"shaders/lit.vert",
     "#version 110\nvoid main() { gl_TexCoord[1] = gl_MultiTexCoord1; gl_Position = ftransform(); }\n"},
    {"shaders/lit.frag",
     "#version 110\nuniform sampler2D lightmap;\n"
     "void main() { gl_FragColor = vec4(texture2D(lightmap, gl_TexCoord[1].st).rgb, 1.0); }\n"},
};

void writeTextFiles(const std::filesystem::path& dir, const char* const (*files)[2], size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const std::filesystem::path path = dir / files[i][0];
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << files[i][1];
    }
}

int32_t addSquareFace(BspWriter& w, const BspVertex (&corners)[4], int32_t texture, int32_t lightmap) {
    BspFace f = {};
    f.texture = texture;
    f.type = FACE_POLYGON;
    // Both start indices are taken before the appends, so they point at this face's own records.
    // The meshverts count from firstVertex, which is why 0 to 3 fit every face.
    f.firstVertex = static_cast<int32_t>(w.vertexes.size());
    f.numVertices = 4;
    f.firstMeshvert = static_cast<int32_t>(w.meshverts.size());
    f.numMeshverts = 6;
    f.lightmap = lightmap;
    w.vertexes.insert(w.vertexes.end(), corners, corners + 4);
    for (int32_t m : {0, 1, 2, 0, 2, 3}) w.meshverts.push_back(m);
    w.faces.push_back(f);
    return static_cast<int32_t>(w.faces.size()) - 1;
}

BspLightmap solidLightmap(uint8_t r, uint8_t g, uint8_t b) {
    BspLightmap lightmap;
    for (size_t i = 0; i < sizeof lightmap.rgb; i += 3) {
        lightmap.rgb[i] = r;
        lightmap.rgb[i + 1] = g;
        lightmap.rgb[i + 2] = b;
    }
    return lightmap;
}

int32_t addQuadAtX(BspWriter& w, float x, float y0, float y1, float z0, float z1, int32_t texture,
                   int32_t lightmap) {
    // With y0 < y1 and z0 < z1, the first triangle's cross product points to +x, opposite to the
    // normal set below.
    const float corners[4][2] = {{y0, z0}, {y1, z0}, {y1, z1}, {y0, z1}};
    BspVertex vertices[4] = {};
    for (int i = 0; i < 4; ++i) {
        BspVertex& v = vertices[i];
        v.position[0] = x;
        v.position[1] = corners[i][0];
        v.position[2] = corners[i][1];
        v.lightmapCoord[0] = 0.5f;
        v.lightmapCoord[1] = 0.5f;
        v.normal[0] = -1;
    }
    return addSquareFace(w, vertices, texture, lightmap);
}

void splitIntoTwoRooms(BspWriter& w, int32_t facesInFirst) {
    const int32_t faces = static_cast<int32_t>(w.faces.size());
    w.planes = {{{1, 0, 0}, 200}};
    // A negative child is -(leaf + 1): -2, in front of the plane, is leaf 1 and -1, behind it, is
    // leaf 0.
    w.nodes = {{0, -2, -1, {0, 0, 0}, {0, 0, 0}}};
    BspLeaf a = {}, b = {};
    a.cluster = 0;
    a.numLeafFaces = facesInFirst;
    b.cluster = 1;
    b.firstLeafFace = facesInFirst;
    // facesInFirst must lie in 0..faces. With 5 faces and 2 in the first room, leaf 1 starts at 2
    // and lists 3.
    b.numLeafFaces = faces - facesInFirst;
    w.leafs = {a, b};
    w.leaffaces.clear();
    for (int32_t f = 0; f < faces; ++f) w.leaffaces.push_back(f);
    w.visHeader = {2, 1};
    w.visBits.assign(2, 0);
    w.setVisible(0, 0);
    w.setVisible(1, 1);
}
