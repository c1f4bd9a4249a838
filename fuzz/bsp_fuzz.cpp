// Reads arbitrary bytes as a level file the way the loader does, validates
// it, and then walks everything the renderer walks each frame with raw,
// unchecked indexing guarded by traps: any broken promise of validateLevel
// ends the run.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bsp/lumps.h"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

struct Level {
    Lump<char> entities;
    Lump<BspTexture> textures;
    Lump<BspPlane> planes;
    Lump<BspNode> nodes;
    Lump<BspLeaf> leafs;
    Lump<int32_t> leaffaces;
    Lump<BspVertex> vertexes;
    Lump<int32_t> meshverts;
    Lump<BspFace> faces;
    Lump<BspLightmap> lightmaps;
    BspVisData visibility;

    BspLevelRecords records() {
        return {&textures, &planes,    &nodes, &leafs,     &leaffaces,
                &vertexes, &meshverts, &faces, &lightmaps, &visibility};
    }
};

template <typename T>
void requireSettled(const Lump<T>& lump) {
    require(lump.num >= 0 && static_cast<size_t>(lump.num) == lump.records.size());
}

// The tree walk of the renderer; it must end in an existing leaf within one
// step per node.
int32_t findLeaf(const Level& l, const float point[3]) {
    int32_t index = 0;
    for (int32_t steps = 0; index >= 0; ++steps) {
        require(steps < l.nodes.num && index < l.nodes.num);
        const BspNode& node = l.nodes.records[index];
        require(node.plane >= 0 && node.plane < l.planes.num);
        const BspPlane& p = l.planes.records[node.plane];
        const float d =
            p.normal[0] * point[0] + p.normal[1] * point[1] + p.normal[2] * point[2] - p.dist;
        index = d > 0 ? node.front : node.back;
    }
    require(~index < l.leafs.num);
    return ~index;
}

bool clusterVisible(const BspVisData& vis, int32_t from, int32_t to) {
    const int64_t byte = static_cast<int64_t>(from) * vis.bytesPerVector() + to / 8;
    require(byte >= 0 && byte < static_cast<int64_t>(vis.bits.size()));
    return (vis.bits[static_cast<size_t>(byte)] >> (to % 8)) & 1;
}

void drawFace(const Level& l, int32_t f) {
    require(f >= 0 && f < l.faces.num);
    const BspFace& face = l.faces.records[f];
    require(face.texture == -1 || (face.texture >= 0 && face.texture < l.textures.num));
    require(face.lightmap < l.lightmaps.num);
    if (face.type != FACE_POLYGON) return;
    require(face.texture >= 0);
    require(face.firstVertex >= 0 && face.numVertices >= 0 &&
            static_cast<int64_t>(face.firstVertex) + face.numVertices <= l.vertexes.num);
    require(face.firstMeshvert >= 0 && face.numMeshverts >= 0 &&
            static_cast<int64_t>(face.firstMeshvert) + face.numMeshverts <= l.meshverts.num);
    for (int32_t k = 0; k < face.numMeshverts; ++k) {
        const int32_t v = l.meshverts.records[face.firstMeshvert + k];
        require(v >= 0 && v < face.numVertices);
    }
}

// One frame from the leaf that holds `point`.
void renderFrom(const Level& l, const float point[3]) {
    int32_t viewCluster = -1;
    if (l.nodes.num > 0) viewCluster = l.leafs.records[findLeaf(l, point)].cluster;
    for (const BspLeaf& leaf : l.leafs.records) {
        if (viewCluster >= 0 &&
            (leaf.cluster < 0 || !clusterVisible(l.visibility, viewCluster, leaf.cluster))) {
            continue;
        }
        require(leaf.firstLeafFace >= 0 && leaf.numLeafFaces >= 0 &&
                static_cast<int64_t>(leaf.firstLeafFace) + leaf.numLeafFaces <= l.leaffaces.num);
        for (int32_t k = 0; k < leaf.numLeafFaces; ++k) {
            drawFace(l, l.leaffaces.records[leaf.firstLeafFace + k]);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The readers and the validator report every damaged input on stdout.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::fputs("bsp_fuzz: the log lines stay on stdout\n", stderr);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const BspFileBytes file{data, size};
    Level l;
    readLump(file, LUMP_ENTITIES, l.entities);
    readLump(file, LUMP_TEXTURES, l.textures);
    readLump(file, LUMP_PLANES, l.planes);
    readLump(file, LUMP_NODES, l.nodes);
    readLump(file, LUMP_LEAFS, l.leafs);
    readLump(file, LUMP_LEAFFACES, l.leaffaces);
    readLump(file, LUMP_VERTEXES, l.vertexes);
    readLump(file, LUMP_MESHVERTS, l.meshverts);
    readLump(file, LUMP_FACES, l.faces);
    readLump(file, LUMP_LIGHTMAPS, l.lightmaps);
    readVisData(file, l.visibility);
    require(static_cast<int64_t>(l.visibility.numVectors()) * l.visibility.bytesPerVector() ==
            static_cast<int64_t>(l.visibility.bits.size()));

    BspLevelRecords records = l.records();
    validateLevel(records);

    requireSettled(l.textures);
    requireSettled(l.planes);
    requireSettled(l.nodes);
    requireSettled(l.leafs);
    requireSettled(l.leaffaces);
    requireSettled(l.vertexes);
    requireSettled(l.meshverts);
    requireSettled(l.faces);
    requireSettled(l.lightmaps);
    require(l.nodes.num == 0 || l.leafs.num > 0);
    for (const BspTexture& t : l.textures.records) {
        require(std::memchr(t.name, 0, sizeof t.name) != nullptr);
    }
    for (int32_t f = 0; f < l.faces.num; ++f) drawFace(l, f);

    // Views from fixed points and from the first vertices, then from every
    // leaf's cluster against every other (bounded to keep runs fast).
    const float fixed[][3] = {{0, 0, 0}, {1e4f, -1e4f, 64}, {-512, 512, -8}};
    for (const auto& p : fixed) renderFrom(l, p);
    for (int32_t v = 0; v < l.vertexes.num && v < 4; ++v)
        renderFrom(l, l.vertexes.records[v].position);
    for (int32_t a = 0; a < l.leafs.num && a < 64; ++a) {
        const int32_t from = l.leafs.records[a].cluster;
        if (from < 0) continue;
        for (const BspLeaf& leaf : l.leafs.records) {
            if (leaf.cluster >= 0) clusterVisible(l.visibility, from, leaf.cluster);
        }
    }

    require(validateLevel(records) == 0);
    return 0;
}
