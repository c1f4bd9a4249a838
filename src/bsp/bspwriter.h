// Builds a Quake III BSP file (IBSP, version 46) from in-memory records. Test
// fixtures and the generated levels are made with it, so no test depends on a
// binary file nobody can read. Lumps are written in index order, each at a
// 4-byte aligned offset; lumps it does not model are written empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bsp/lumps.h"

struct BspWriter {
    char magic[4] = {'I', 'B', 'S', 'P'};
    int32_t version = 46;

    std::string entities;  // written with a terminating NUL
    std::vector<BspTexture> textures;
    std::vector<BspPlane> planes;
    std::vector<BspNode> nodes;
    std::vector<BspLeaf> leafs;
    std::vector<int32_t> leaffaces;
    std::vector<BspVertex> vertexes;
    std::vector<int32_t> meshverts;
    std::vector<BspFace> faces;
    std::vector<BspLightmap> lightmaps;
    std::vector<BspBrush> brushes;
    std::vector<BspBrushSide> brushSides;
    std::vector<BspEffect> effects;  // fogs
    std::vector<BspModel> models;    // written only when not empty
    std::vector<uint8_t> lightGrid;  // lump 15, 8 bytes a cell (lightgrid.h)
    // Visdata: written only when numVectors or visBits is non-empty.
    BspVisHeader visHeader = {0, 0};
    std::vector<uint8_t> visBits;

    // The file's bytes.
    std::vector<uint8_t> build() const;
    // Writes build() to path; false when the file cannot be written.
    bool writeFile(const std::string& path) const;

    // Helpers for fixtures.
    static BspTexture makeTexture(const std::string& name);
    // A fog of shader `name` bounded by the axis-aligned box mins..maxs:
    // appends six planes, six brush sides and a brush, and returns the
    // fog's index for BspFace::effect.
    int32_t addFogBox(const std::string& name, const float mins[3], const float maxs[3]);
    // Overwrites directory entry `lump` of a built file (for damage tests).
    static void setDirectoryEntry(std::vector<uint8_t>& file, int lump, int32_t offset,
                                  int32_t length);
    // Sets bit `to` of the vector of cluster `from` (visBits must be sized).
    void setVisible(int from, int to);
};
