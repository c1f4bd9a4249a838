// Every lump of a level file read on its own, as the loader reads them, with
// the records validateLevel takes: for tests that look at the records rather
// than at a loaded BspLevel. Header only, so unit tests can use it too.
#pragma once

#include "bsp/lumps.h"

struct LevelLumps {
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

    // Reads every lump, whatever the others gave; true when all were read.
    bool read(const BspFileBytes& file) {
        bool all = readLump(file, LUMP_ENTITIES, entities);
        all = readLump(file, LUMP_TEXTURES, textures) && all;
        all = readLump(file, LUMP_PLANES, planes) && all;
        all = readLump(file, LUMP_NODES, nodes) && all;
        all = readLump(file, LUMP_LEAFS, leafs) && all;
        all = readLump(file, LUMP_LEAFFACES, leaffaces) && all;
        all = readLump(file, LUMP_VERTEXES, vertexes) && all;
        all = readLump(file, LUMP_MESHVERTS, meshverts) && all;
        all = readLump(file, LUMP_FACES, faces) && all;
        all = readLump(file, LUMP_LIGHTMAPS, lightmaps) && all;
        return readVisData(file, visibility) && all;
    }

    BspLevelRecords records() {
        return {&textures, &planes,    &nodes, &leafs,     &leaffaces,
                &vertexes, &meshverts, &faces, &lightmaps, &visibility};
    }
};
