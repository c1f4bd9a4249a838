// The part of the Quake III BSP format (IBSP, version 46) that the viewer
// reads: the records of the lumps it uses, in exactly their file layout, the
// Lump holder, and the readers that copy a lump out of the file's bytes.
//
// All values in the file are 32-bit little-endian; records are copied as raw
// bytes, so each record below is also the in-memory layout. The readers check
// every directory entry against the file; validateLevel then checks every
// index that points from one lump into another, once, so that the per-frame
// code can trust its arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum BspLumpIndex {
    LUMP_ENTITIES = 0,
    LUMP_TEXTURES = 1,
    LUMP_PLANES = 2,
    LUMP_NODES = 3,
    LUMP_LEAFS = 4,
    LUMP_LEAFFACES = 5,
    LUMP_LEAFBRUSHES = 6,
    LUMP_MODELS = 7,
    LUMP_BRUSHES = 8,
    LUMP_BRUSHSIDES = 9,
    LUMP_VERTEXES = 10,
    LUMP_MESHVERTS = 11,
    LUMP_EFFECTS = 12,
    LUMP_FACES = 13,
    LUMP_LIGHTMAPS = 14,
    LUMP_LIGHTVOLS = 15,
    LUMP_VISDATA = 16,
    LUMP_COUNT = 17,
};

constexpr int kBspHeaderSize = 8;
constexpr int kBspDirectorySize = 8 * LUMP_COUNT;
constexpr int kLightmapSize = 128;

struct BspHeader {
    char magic[4];    // "IBSP" in level files; not checked
    int32_t version;  // 46 in level files; printed, not checked
};

struct BspDirEntry {
    int32_t offset;
    int32_t length;
};

struct BspTexture {
    char name[64];  // NUL-terminated within the field; "noshader": no material
    int32_t surfaceFlags;
    int32_t contentFlags;
};

struct BspPlane {
    float normal[3];
    float dist;
};

struct BspNode {
    int32_t plane;
    // >= 0: a node index; < 0: leaf ~child (-1 is leaf 0, -2 leaf 1).
    int32_t front;  // the side where the plane distance is positive
    int32_t back;
    int32_t mins[3];
    int32_t maxs[3];
};

struct BspLeaf {
    int32_t cluster;  // negative: the leaf belongs to no cluster
    int32_t area;
    int32_t mins[3];
    int32_t maxs[3];
    int32_t firstLeafFace;
    int32_t numLeafFaces;
    int32_t firstLeafBrush;
    int32_t numLeafBrushes;
};

struct BspVertex {
    float position[3];
    float texCoord[2];       // surface, texture-coordinate set 0
    float lightmapCoord[2];  // lightmap, texture-coordinate set 1
    float normal[3];
    uint8_t color[4];
};

enum BspFaceType { FACE_POLYGON = 1, FACE_PATCH = 2, FACE_MESH = 3, FACE_BILLBOARD = 4 };

struct BspFace {
    int32_t texture;
    int32_t effect;
    int32_t type;  // polygons are drawn; meshes and patches while curved surfaces are on
    int32_t firstVertex;
    int32_t numVertices;
    int32_t firstMeshvert;
    int32_t numMeshverts;  // a triangle list: offsets from firstVertex
    int32_t lightmap;      // negative for vertex-lit faces
    int32_t lightmapStart[2];
    int32_t lightmapSize[2];
    float lightmapOrigin[3];
    float lightmapVecs[2][3];
    float normal[3];
    int32_t patchSize[2];
};

// A convex brush: the planes of its sides bound it.
struct BspBrush {
    int32_t firstSide;  // a range of Brushsides
    int32_t numSides;
    int32_t texture;  // not checked: nothing reads it
};

struct BspBrushSide {
    int32_t plane;    // the side's plane faces out of the brush
    int32_t texture;  // not checked: nothing reads it
};

// An Effects record. Levels use them for fog volumes: the brush bounds the
// volume and the name is the shader whose fogParms give its colour. Faces
// name their fog by its index (BspFace::effect).
struct BspEffect {
    char name[64];  // up to the first NUL or the field's end
    int32_t brush;
    int32_t visibleSide;  // the side seen from outside, or -1; not checked: nothing reads it
};

// A Models record: model 0 is the world, whose faces the leaves list; model
// K >= 1 belongs to the brush entity whose "model" key is "*K", and no leaf
// lists its faces.
struct BspModel {
    float mins[3];
    float maxs[3];
    int32_t firstFace;  // a range of Faces
    int32_t numFaces;
    int32_t firstBrush;  // not checked: nothing reads it
    int32_t numBrushes;
};

// One 128 x 128 RGB image, rows one after the other.
struct BspLightmap {
    uint8_t rgb[kLightmapSize * kLightmapSize * 3];
};

struct BspVisHeader {
    int32_t numVectors;      // one per cluster
    int32_t bytesPerVector;
};

static_assert(sizeof(BspHeader) == 8, "file layout");
static_assert(sizeof(BspDirEntry) == 8, "file layout");
static_assert(sizeof(BspTexture) == 72, "file layout");
static_assert(sizeof(BspPlane) == 16, "file layout");
static_assert(sizeof(BspNode) == 36, "file layout");
static_assert(sizeof(BspLeaf) == 48, "file layout");
static_assert(sizeof(BspVertex) == 44, "file layout");
static_assert(sizeof(BspFace) == 104, "file layout");
static_assert(sizeof(BspBrush) == 12, "file layout");
static_assert(sizeof(BspBrushSide) == 8, "file layout");
static_assert(sizeof(BspEffect) == 72, "file layout");
static_assert(sizeof(BspModel) == 40, "file layout");
static_assert(sizeof(BspLightmap) == 49152, "file layout");
static_assert(sizeof(BspVisHeader) == 8, "file layout");

// The whole level file in memory; the readers only copy out of it.
struct BspFileBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// The records of one lump and its directory entry as read.
template <typename T>
struct Lump {
    std::vector<T> records;
    int32_t num = 0;
    int32_t offset = 0;
    int32_t length = 0;

    // Checked against num: an index outside 0 .. num - 1 never reaches
    // memory outside the records (it is reported and yields a zeroed record).
    T& operator[](int32_t i);
    const T& operator[](int32_t i) const;
};

// The Visdata lump: its 8-byte header as the first record, then the vectors.
struct BspVisData {
    Lump<BspVisHeader> header;
    std::vector<uint8_t> bits;  // numVectors * bytesPerVector bytes, or empty
    int32_t bitsetSize = 0;

    // The header's values once the vectors are read; 0 when there are none.
    int32_t numVectors() const;
    int32_t bytesPerVector() const;
};

// Whether a reader prints its line about a directory entry that does not fit
// the file. Silent is for a look at a level before it loads, so that the
// load's report is the only one.
enum class LumpDamage { Reported, Silent };

// Reads lump `index` with records of sizeof(T). A directory entry that does
// not fit the file prints one line naming the lump (unless Silent), and the
// lump is read as empty; the result says whether the entry was sound.
template <typename T>
bool readLump(const BspFileBytes& file, int index, Lump<T>& out, LumpDamage damage = LumpDamage::Reported);

// Reads the Visdata lump and its bit vectors; a header that is missing,
// negative, overflowing or larger than the lump leaves no vectors.
bool readVisData(const BspFileBytes& file, BspVisData& out);

// Every lump the loader holds while it checks cross-references. Textures and
// lightmaps are only counted (they may be released right after).
struct BspLevelRecords {
    Lump<BspTexture>* textures = nullptr;
    Lump<BspPlane>* planes = nullptr;
    Lump<BspNode>* nodes = nullptr;
    Lump<BspLeaf>* leafs = nullptr;
    Lump<int32_t>* leaffaces = nullptr;
    Lump<BspVertex>* vertexes = nullptr;
    Lump<int32_t>* meshverts = nullptr;
    Lump<BspFace>* faces = nullptr;
    Lump<BspLightmap>* lightmaps = nullptr;
    BspVisData* visibility = nullptr;
    Lump<BspBrush>* brushes = nullptr;
    Lump<BspBrushSide>* brushSides = nullptr;
    Lump<BspEffect>* effects = nullptr;
};

// Checks every index that points from one lump into another and drops or
// neutralises what is bad, printing one summary line per kind of damage.
// Afterwards (the guarantees the per-frame code relies on):
//  - every lump's num equals its number of records;
//  - every face with type FACE_POLYGON has a texture index inside Textures,
//    a vertex range and a meshvert range inside their lumps, and meshverts
//    that stay inside the face's vertex range; a face that fails any of this
//    is given type 0 (never drawn) and, if its texture index is bad, -1;
//  - every face's texture index is inside Textures or -1 (no material);
//  - every face's lightmap index is inside Lightmaps or negative;
//  - every texture name is NUL-terminated within its 64 bytes;
//  - every leaf's Leaffaces range is inside Leaffaces and every entry names
//    a face (bad entries are taken out and the ranges rewritten);
//  - every node's plane is inside Planes and every child names an existing
//    node with a larger index or an existing leaf (bad ones become -1, leaf
//    0), so walking the tree from node 0 always ends in a leaf; without
//    leaves or planes there are no nodes, and a level may have leaves but no
//    nodes: then there is no tree to walk;
//  - every leaf cluster is negative or below both numVectors() and
//    8 * bytesPerVector(), so every bit a vector is asked for lies inside
//    the bits; without vectors every cluster is -1 (every leaf is drawn);
//  - every brush's side range is inside Brushsides (a bad one is emptied),
//    every brush side's plane is inside Planes or -1 (none), and every
//    effect's brush is inside Brushes or -1 (none: a fog without a volume).
// A face's effect is left as it is: readers take one outside the effects as
// none (fogvolumes.h), as levels with stray values there are common.
// Running it again changes nothing. Returns the number of elements changed.
int validateLevel(BspLevelRecords& records);
