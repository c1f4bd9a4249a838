// What a loaded level holds of its file, and the plain steps of loading that
// need no GL: reading the lumps in their fixed order and validating them,
// brightening lightmaps, the entity text, the material script of a texture
// name, and the size of the per-frame face bitset.
//
// Order: readLevelFile (prints the header line, reads, validates once) ->
// brightenLightmap on every lightmap -> readLump of Entities -> entityText.
// BspLevel (bsplevel.h) adds the GL textures and materials on top.
#pragma once

#include <cstdint>
#include <string>

#include "bsp/lumps.h"

// The records the level keeps after loading; drawing walks all but entities.
struct BspLevelData {
    Lump<char> entities;
    Lump<BspVertex> vertexes;
    Lump<BspFace> faces;
    Lump<int32_t> meshverts;
    Lump<BspNode> nodes;
    Lump<BspLeaf> leafs;
    Lump<int32_t> leaffaces;
    Lump<BspPlane> planes;
    BspVisData visibility;
    // Fog volumes: each fog (an Effects record) names a brush, the brush a
    // range of brush sides, each side a plane (fogvolumes.h).
    Lump<BspEffect> fogs;
    Lump<BspBrush> brushes;
    Lump<BspBrushSide> brushSides;
    // Read by the level only when it draws brush entities (bsplevel.h).
    Lump<BspModel> models;
    // The light grid's bytes as they stand in the file (lightgrid.h reads
    // them against the world's box and the worldspawn "gridsize").
    Lump<uint8_t> lightGrid;
};

// Prints "IBSP version" and the header's version (zero for a file shorter
// than its header), reads Vertexes, Faces, Meshverts, Nodes, Leafs, Planes,
// Visdata, Leaffaces, Textures, Lightmaps, Brushes, Brushsides, Effects and
// the light grid in that order, then validates everything once. Textures and
// lightmaps go to the caller's holders: the level does not keep them.
// Entities are left for the caller to read.
// Returns how much damage was found: lumps whose directory entry did not fit
// the file (a file shorter than the directory has none that fit; the light
// grid's entry is not counted), plus the
// elements validation changed; 0 for a sound file. The magic is not checked,
// as games do not check it.
int readLevelFile(const BspFileBytes& file, BspLevelData& level, Lump<BspTexture>& textures,
                   Lump<BspLightmap>& lightmaps);

// The records validateLevel checks: the level's, with the caller's textures
// and lightmaps.
BspLevelRecords levelRecords(BspLevelData& level, Lump<BspTexture>& textures, Lump<BspLightmap>& lightmaps);

// Brightens one RGB pixel by 2.5; a pixel whose brightest channel would pass
// 255 is scaled down as a whole, so its hue survives.
void brightenPixel(uint8_t rgb[3]);
void brightenLightmap(BspLightmap& lightmap);
// The vertices' colours are light too, brightened alike (alpha untouched),
// so that a vertex-lit mesh beside a lightmapped wall shows the same light.
void brightenVertexColours(std::vector<BspVertex>& vertices);

// The entity text: the lump's bytes up to the first NUL or the lump's end.
std::string entityText(const Lump<char>& entities);

// "data/scripts/" + the part of the name after its last "/" + ".xml".
std::string materialScriptPath(const std::string& textureName);

// A texture name is NUL-terminated within its 64 bytes, or runs to the end.
std::string textureName(const BspTexture& texture);

// Words of the face bitset: one bit per face, always at least one word.
int32_t drawnFacesWordCount(int32_t numFaces);
