#include "bsp/leveldata.h"

#include <algorithm>
#include <cstring>
#include <iostream>

int readLevelFile(const BspFileBytes& file, BspLevelData& level, Lump<BspTexture>& textures,
                  Lump<BspLightmap>& lightmaps) {
    // Bytes a short file lacks read as zero.
    BspHeader header;
    std::memset(&header, 0, sizeof header);
    if (file.data) std::memcpy(&header, file.data, std::min(file.size, sizeof header));
    std::cout << "IBSP version" << header.version << std::endl;

    int damage = 0;
    damage += !readLump(file, LUMP_VERTEXES, level.vertexes);
    damage += !readLump(file, LUMP_FACES, level.faces);
    damage += !readLump(file, LUMP_MESHVERTS, level.meshverts);
    damage += !readLump(file, LUMP_NODES, level.nodes);
    damage += !readLump(file, LUMP_LEAFS, level.leafs);
    damage += !readLump(file, LUMP_PLANES, level.planes);
    damage += !readVisData(file, level.visibility);
    damage += !readLump(file, LUMP_LEAFFACES, level.leaffaces);
    damage += !readLump(file, LUMP_TEXTURES, textures);
    damage += !readLump(file, LUMP_LIGHTMAPS, lightmaps);
    // Last and without lines of their own, so that what a damaged file
    // prints stays as it always was: only fog volumes are made of these, and
    // a level without them draws the same, unfogged.
    damage += !readLump(file, LUMP_BRUSHES, level.brushes, LumpDamage::Silent);
    damage += !readLump(file, LUMP_BRUSHSIDES, level.brushSides, LumpDamage::Silent);
    damage += !readLump(file, LUMP_EFFECTS, level.fogs, LumpDamage::Silent);
    // Not counted as damage either: nothing is drawn from the grid yet, so a
    // level whose grid entry is bad loads and reloads as it did before.
    // readLightGrid says what is wrong with the bytes when they are used.
    readLump(file, LUMP_LIGHTVOLS, level.lightGrid, LumpDamage::Silent);

    BspLevelRecords records = levelRecords(level, textures, lightmaps);
    damage += validateLevel(records);
    return damage;
}

BspLevelRecords levelRecords(BspLevelData& level, Lump<BspTexture>& textures, Lump<BspLightmap>& lightmaps) {
    BspLevelRecords records;
    records.textures = &textures;
    records.planes = &level.planes;
    records.nodes = &level.nodes;
    records.leafs = &level.leafs;
    records.leaffaces = &level.leaffaces;
    records.vertexes = &level.vertexes;
    records.meshverts = &level.meshverts;
    records.faces = &level.faces;
    records.lightmaps = &lightmaps;
    records.visibility = &level.visibility;
    records.brushes = &level.brushes;
    records.brushSides = &level.brushSides;
    records.effects = &level.fogs;
    return records;
}

void brightenPixel(uint8_t rgb[3]) {
    const double k = 2.5 / 255.0;
    float value[3];
    for (int c = 0; c < 3; ++c) value[c] = static_cast<float>(rgb[c] * k);
    float scale = 1.0f;
    for (int c = 0; c < 3; ++c) {
        if (value[c] > 1.0f) {
            const float t = 1.0f / value[c];
            if (t < scale) scale = t;
        }
    }
    const float factor = scale * 255.0f;
    // float x float is exact in double; truncation keeps the brightest channel
    // at or just below 255.
    for (int c = 0; c < 3; ++c)
        rgb[c] = static_cast<uint8_t>(static_cast<double>(value[c]) * static_cast<double>(factor));
}

void brightenLightmap(BspLightmap& lightmap) {
    for (size_t i = 0; i < sizeof lightmap.rgb; i += 3) brightenPixel(lightmap.rgb + i);
}

void brightenVertexColours(std::vector<BspVertex>& vertices) {
    for (BspVertex& vertex : vertices) brightenPixel(vertex.color);
}

std::string entityText(const Lump<char>& entities) {
    const std::vector<char>& bytes = entities.records;
    const auto end = std::find(bytes.begin(), bytes.end(), '\0');
    return std::string(bytes.begin(), end);
}

std::string materialScriptPath(const std::string& textureName) {
    const size_t slash = textureName.rfind('/');
    const std::string base = slash == std::string::npos ? textureName : textureName.substr(slash + 1);
    return "data/scripts/" + base + ".xml";
}

std::string textureName(const BspTexture& texture) {
    return std::string(texture.name, strnlen(texture.name, sizeof texture.name));
}

int32_t drawnFacesWordCount(int32_t numFaces) { return (numFaces > 0 ? numFaces : 0) / 32 + 1; }
