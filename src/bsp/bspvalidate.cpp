#include <cstring>
#include <iostream>
#include <vector>

#include "bsp/lumps.h"

namespace {

// The readers keep num equal to the records; a caller that filled a lump by
// hand may not have, and everything below bounds indices by num.
template <typename T>
int32_t settledCount(Lump<T>* lump) {
    if (lump == nullptr) return 0;
    if (lump->num < 0 || static_cast<size_t>(lump->num) != lump->records.size()) {
        lump->num = static_cast<int32_t>(lump->records.size());
    }
    return lump->num;
}

bool rangeInside(int32_t first, int32_t count, int32_t total) {
    return first >= 0 && count >= 0 && static_cast<int64_t>(first) + count <= total;
}

void report(int count, const char* what) {
    if (count > 0) std::cout << count << " " << what << std::endl;
}

int terminateTextureNames(Lump<BspTexture>* textures) {
    int bad = 0;
    if (textures == nullptr) return bad;
    for (BspTexture& t : textures->records) {
        if (std::memchr(t.name, 0, sizeof t.name) == nullptr) {
            t.name[sizeof t.name - 1] = '\0';
            ++bad;
        }
    }
    report(bad, "texture names without a terminating NUL cut to 63 characters");
    return bad;
}

struct LumpCounts {
    int32_t textures, planes, nodes, leafs, leaffaces, vertexes, meshverts, faces, lightmaps;
    int32_t brushes, brushSides;
};

// Polygons and meshes are drawn from their meshverts, so their ranges are
// checked and a bad one takes the face out (type 0). Patches are checked when
// they are tessellated (patches.h); other faces are never drawn and keep their
// ranges. The texture index is still read for every listed face, so that one
// is made safe on every face; -1 already means "no material" there.
int validateFaces(Lump<BspFace>* faces, const Lump<int32_t>* meshverts, const LumpCounts& n) {
    if (faces == nullptr) return 0;
    int badTexture = 0, badLightmap = 0, badVertices = 0, badMeshverts = 0, strayMeshverts = 0;
    int changed = 0;
    for (BspFace& f : faces->records) {
        bool faceChanged = false;
        const bool textureBad = f.texture < 0 || f.texture >= n.textures;
        if (textureBad && (f.texture != -1 || f.type == FACE_POLYGON)) {
            f.texture = -1;
            if (f.type == FACE_POLYGON) f.type = 0;
            ++badTexture;
            faceChanged = true;
        }
        // Negative lightmaps (-1, -3) mark vertex-lit faces and are legal.
        if (f.lightmap >= n.lightmaps) {
            f.lightmap = -1;
            ++badLightmap;
            faceChanged = true;
        }
        const int32_t typeBefore = f.type;
        if (f.type == FACE_POLYGON || f.type == FACE_MESH) {
            if (!rangeInside(f.firstVertex, f.numVertices, n.vertexes)) {
                ++badVertices;
                f.type = 0;
            } else if (!rangeInside(f.firstMeshvert, f.numMeshverts, n.meshverts)) {
                ++badMeshverts;
                f.type = 0;
            } else {
                for (int32_t k = 0; k < f.numMeshverts; ++k) {
                    const int32_t v = meshverts->records[f.firstMeshvert + k];
                    if (v < 0 || v >= f.numVertices) {
                        ++strayMeshverts;
                        f.type = 0;
                        break;
                    }
                }
            }
            if (f.type != typeBefore) faceChanged = true;
        }
        if (faceChanged) ++changed;
    }
    report(badTexture, "faces with texture indices outside the textures skipped");
    report(badVertices, "faces with bad vertex ranges skipped");
    report(badMeshverts, "faces with bad meshvert ranges skipped");
    report(strayMeshverts, "faces with meshverts outside their vertices skipped");
    report(badLightmap, "faces with lightmap indices beyond the lightmaps set to -1");
    return changed;
}

// Leaves first get ranges inside Leaffaces; then entries that name no face
// are taken out and every range is rewritten over the remaining entries.
// Ranges are remapped rather than copied per leaf, so leaves that share
// entries keep sharing them and the lump never grows.
int validateLeafFaces(Lump<BspLeaf>* leafs, Lump<int32_t>* leaffaces, const LumpCounts& n) {
    if (leafs == nullptr) return 0;
    int badRanges = 0;
    for (BspLeaf& leaf : leafs->records) {
        if (!rangeInside(leaf.firstLeafFace, leaf.numLeafFaces, n.leaffaces)) {
            leaf.firstLeafFace = 0;
            leaf.numLeafFaces = 0;
            ++badRanges;
        }
    }
    report(badRanges, "leaves with bad face ranges emptied");

    int removed = 0;
    if (leaffaces != nullptr) {
        std::vector<int32_t> kept(leaffaces->records.size() + 1, 0);
        size_t to = 0;
        for (size_t from = 0; from < leaffaces->records.size(); ++from) {
            kept[from] = static_cast<int32_t>(to);
            const int32_t face = leaffaces->records[from];
            if (face >= 0 && face < n.faces) {
                leaffaces->records[to++] = face;
            } else {
                ++removed;
            }
        }
        kept[leaffaces->records.size()] = static_cast<int32_t>(to);
        if (removed > 0) {
            leaffaces->records.resize(to);
            leaffaces->num = static_cast<int32_t>(to);
            for (BspLeaf& leaf : leafs->records) {
                const int32_t first = kept[leaf.firstLeafFace];
                leaf.numLeafFaces = kept[leaf.firstLeafFace + leaf.numLeafFaces] - first;
                leaf.firstLeafFace = first;
            }
        }
        report(removed, "leaf face entries naming no face removed");
    }
    return badRanges + removed;
}

// Compilers write a node's children after it, so a child must be a later
// node: that alone rules out cycles and makes every walk from node 0 end in
// a leaf. A bad child is pointed at leaf 0, which always exists here.
int validateNodes(Lump<BspNode>* nodes, const LumpCounts& n) {
    if (nodes == nullptr || n.nodes == 0) return 0;
    if (n.leafs == 0 || n.planes == 0) {
        const int dropped = n.nodes;
        nodes->records.clear();
        nodes->num = 0;
        report(dropped, n.leafs == 0 ? "nodes dropped: the level has no leaves"
                                     : "nodes dropped: the level has no planes");
        return dropped;
    }
    int badPlanes = 0, badChildren = 0, changed = 0;
    for (int32_t i = 0; i < n.nodes; ++i) {
        BspNode& node = nodes->records[i];
        bool nodeChanged = false;
        if (node.plane < 0 || node.plane >= n.planes) {
            node.plane = 0;
            ++badPlanes;
            nodeChanged = true;
        }
        for (int32_t* child : {&node.front, &node.back}) {
            // A negative child is leaf ~child (-1 is leaf 0).
            const bool sound = *child >= 0 ? (*child > i && *child < n.nodes) : (~*child < n.leafs);
            if (!sound) {
                *child = -1;
                ++badChildren;
                nodeChanged = true;
            }
        }
        if (nodeChanged) ++changed;
    }
    report(badPlanes, "nodes with plane indices outside the planes set to plane 0");
    report(badChildren, "node children naming no later node or leaf pointed at leaf 0");
    return changed;
}

// The renderer asks bit `cluster` of the vector of the view cluster, so a
// cluster needs both a vector and a bit inside every vector.
int32_t coveredClusters(const BspVisData* vis) {
    if (vis == nullptr) return 0;
    const int64_t vectors = vis->numVectors();
    const int64_t bytes = vis->bytesPerVector();
    if (vectors <= 0 || bytes <= 0 || vectors * bytes > static_cast<int64_t>(vis->bits.size())) {
        return 0;
    }
    if (bytes * 8 < vectors) {
        std::cout << "Visibility vectors of " << bytes << " bytes cover only " << bytes * 8
                  << " of " << vectors << " clusters" << std::endl;
        return static_cast<int32_t>(bytes * 8);
    }
    return static_cast<int32_t>(vectors);
}

// A leaf without a cluster is drawn from everywhere only when the view is in
// such a leaf too; that is the safe fallback for clusters nothing covers.
int validateClusters(Lump<BspLeaf>* leafs, const BspVisData* vis) {
    if (leafs == nullptr || leafs->records.empty()) return 0;
    const int32_t covered = coveredClusters(vis);
    int uncovered = 0;
    for (BspLeaf& leaf : leafs->records) {
        if (leaf.cluster >= covered) {
            leaf.cluster = -1;
            ++uncovered;
        }
    }
    if (covered == 0) {
        // Levels compiled without visibility are common and look fine.
        std::cout << "No visibility data: every leaf is drawn" << std::endl;
    } else {
        report(uncovered, "leaves with clusters the visibility data does not cover set to -1");
    }
    return uncovered;
}

// Fog volumes: a fog points at a brush, the brush at a range of sides, each
// side at a plane. Records are neutralised in place rather than dropped, so
// that the indices faces and brushes hold keep naming the same records.
int validateFogVolumes(Lump<BspEffect>* effects, Lump<BspBrush>* brushes, Lump<BspBrushSide>* sides,
                       const LumpCounts& n) {
    int badSides = 0, badRanges = 0, badBrushes = 0;
    if (sides != nullptr) {
        for (BspBrushSide& side : sides->records) {
            if (side.plane != -1 && (side.plane < 0 || side.plane >= n.planes)) {
                side.plane = -1;
                ++badSides;
            }
        }
    }
    if (brushes != nullptr) {
        for (BspBrush& brush : brushes->records) {
            if (!rangeInside(brush.firstSide, brush.numSides, n.brushSides)) {
                brush.firstSide = 0;
                brush.numSides = 0;
                ++badRanges;
            }
        }
    }
    if (effects != nullptr) {
        for (BspEffect& effect : effects->records) {
            if (effect.brush != -1 && (effect.brush < 0 || effect.brush >= n.brushes)) {
                effect.brush = -1;
                ++badBrushes;
            }
        }
    }
    report(badSides, "brush sides with plane indices outside the planes left without a plane");
    report(badRanges, "brushes with bad side ranges emptied");
    report(badBrushes, "fogs with brush indices outside the brushes drawn without fog");
    return badSides + badRanges + badBrushes;
}

}  // namespace

int validateLevel(BspLevelRecords& r) {
    LumpCounts n;
    n.textures = settledCount(r.textures);
    n.planes = settledCount(r.planes);
    n.nodes = settledCount(r.nodes);
    n.leafs = settledCount(r.leafs);
    n.leaffaces = settledCount(r.leaffaces);
    n.vertexes = settledCount(r.vertexes);
    n.meshverts = settledCount(r.meshverts);
    n.faces = settledCount(r.faces);
    n.lightmaps = settledCount(r.lightmaps);
    n.brushes = settledCount(r.brushes);
    n.brushSides = settledCount(r.brushSides);
    settledCount(r.effects);

    int changed = terminateTextureNames(r.textures);
    changed += validateFaces(r.faces, r.meshverts, n);
    changed += validateLeafFaces(r.leafs, r.leaffaces, n);
    changed += validateNodes(r.nodes, n);
    changed += validateClusters(r.leafs, r.visibility);
    changed += validateFogVolumes(r.effects, r.brushes, r.brushSides, n);
    return changed;
}
