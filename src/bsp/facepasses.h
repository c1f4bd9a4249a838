// Which faces of a level are drawn from a view point, in which order and how
// many times — decided without any GL, so tests and other drawing layers can
// call it. BspLevel::render walks the result and issues the GL calls.
//
// The rules: the leaf holding the view point gives the view cluster; leaves
// are visited in index order and a leaf counts when the view cluster is
// negative (no visibility known: everything), or when its own cluster is
// visible from the view cluster. Opaque faces are scheduled as their leaves
// list them, transparent ones after all opaque ones in the order they were
// met; a face listed by several leaves is scheduled once. Only polygons with
// a material are drawn, and, while curved surfaces are on, meshes and
// tessellated patches with a material (FACE_CURVED); a face of the material named "project" is drawn
// divisions x divisions times, the pass indices counting x outer, y inner.
//
// The records are expected to have been through validateLevel; every index
// is still checked against its array, so damaged records can only hide
// faces, never reach outside an array.
#pragma once

#include <cstdint>
#include <vector>

#include "bsp/leveldata.h"
#include "math/math3d.h"

// What drawing needs to know of a face's material, fixed when the level loads.
enum FaceFact : uint8_t {
    FACE_HAS_MATERIAL = 1,  // textures named "noshader" have none
    FACE_TRANSPARENT = 2,
    FACE_PROJECT = 4,       // the material is named "project"
    FACE_CURVED = 8,        // a mesh, or a patch that tessellated: drawn while curved surfaces are on
    FACE_GAME = 16,         // drawn with a game shader, in its own phase (gamefaces.h)
};

// One draw of one face: bind its material, draw its triangles, unbind.
struct FacePass {
    int32_t face;
    // The "manip_x"/"manip_y" counters while this pass is drawn. A "project"
    // pass carries its grid cell; any other pass carries whatever the last
    // "project" face left (or the values the frame started with), which is
    // what its shader would see.
    int32_t manipX;
    int32_t manipY;
};

// A face with its passes, in drawing order. A "project" face has grid x grid
// passes, produced on demand by passAt (x outer, y inner), so that memory
// stays one entry per face however large the grid; any other face has one
// pass with the counters it carries.
struct ScheduledFace {
    int32_t face;
    int32_t grid;    // > 0: a "project" face's passes per axis; 0: one pass
    int32_t manipX;  // the one pass's counters (grid 0)
    int32_t manipY;
};

inline int64_t passCount(const ScheduledFace& entry) {
    return entry.grid > 0 ? static_cast<int64_t>(entry.grid) * entry.grid : 1;
}

// Pass k (0 <= k < passCount) of the face.
inline FacePass passAt(const ScheduledFace& entry, int64_t k) {
    if (entry.grid <= 0) return {entry.face, entry.manipX, entry.manipY};
    return {entry.face, static_cast<int32_t>(k / entry.grid), static_cast<int32_t>(k % entry.grid)};
}

// The pass counters of "project" faces: divisions per axis and the values of
// manipX/manipY, as they are before a frame or after its last face.
struct PassCounters {
    int32_t divisions = 0;
    int32_t manipX = 0;
    int32_t manipY = 0;
};

// The result of one schedule, kept between frames so its storage is reused.
struct FaceSchedule {
    std::vector<ScheduledFace> entries;  // in drawing order, one per face with passes
    int64_t passes = 0;                  // summed over the entries
    Vec3 viewPoint;                      // where it was made from
    // The leaf and cluster visibility was taken from: the view point's, or
    // the point visibility was locked at.
    int32_t viewLeaf = -1;               // -1: no tree to walk
    int32_t viewCluster = -1;            // -1: every leaf is visible
    int32_t faces = 0;                   // faces with at least one pass
    int32_t leaves = 0;                  // leaves visible, whose faces were walked
    // manipX/manipY as the last face leaves them: both equal to divisions
    // after a "project" face, or manipX 0 alone when divisions <= 0.
    PassCounters end;

    std::vector<int32_t> deferred;  // scratch: transparent faces as met
};

// Calls visit(const FacePass&) for every pass of the schedule, in order.
template <typename Visit>
void forEachPass(const FaceSchedule& schedule, Visit visit) {
    for (const ScheduledFace& entry : schedule.entries) {
        const int64_t count = passCount(entry);
        for (int64_t k = 0; k < count; ++k) visit(passAt(entry, k));
    }
}

// The leaf containing the point: the tree is walked from node 0, a point on
// a plane going to the back child. -1 when there is no node to start from or
// the walk leaves the records.
int32_t findLeaf(const BspLevelData& level, const Vec3& point);

// The cluster whose visibility decides what is seen from the leaf: -1 (every
// leaf visible) for no leaf, a leaf of no cluster, or a cluster without a
// vector of its own.
int32_t viewClusterOf(const BspLevelData& level, int32_t leaf);

// The clusters of the leaves a box reaches (each once, in leaf order; leaves
// of no cluster left out). The walk goes down both sides of a plane the box
// straddles and is bounded by the node count, so a damaged tree stays finite.
std::vector<int32_t> boxClusters(const BspLevelData& level, const float mins[3], const float maxs[3]);

// Whether cluster `to` is potentially visible from cluster `from`; false for
// negative clusters and for bits outside the vectors.
bool clusterVisible(const BspVisData& visibility, int32_t from, int32_t to);

// The level's clusters: as many as the visibility has vectors, or, without
// visibility, one more than the highest cluster a leaf names.
int32_t clusterCount(const BspLevelData& level);
// The clusters of clusterCount visible from `from`; all of them from -1 (no
// cluster: every leaf is drawn).
int32_t visibleClusterCount(const BspLevelData& level, int32_t from);

// Per face, the cluster of the first leaf (in leaf order) of a cluster that
// lists it; -1 for faces no such leaf lists (those of brush entities and
// items among them). A face lying across a portal belongs to both clusters
// and shows the first.
std::vector<int32_t> faceClusters(const BspLevelData& level);

// Fills `schedule` for a view point. faceFacts holds one FaceFact mask per
// face (a missing entry means no material); drawnFaces is the one-bit-per-face
// scratch bitset, cleared here (grown only if too small). With curvedSurfaces
// off, FACE_CURVED faces are marked like any other face but not drawn.
// extraFaces, when given, are faces no leaf lists that are drawn from
// everywhere (the brush entities'): scheduled after the leaves' opaque faces,
// their transparent ones with the others. visibilityFrom, when given, is the
// point whose cluster decides the visible leaves in place of the view point
// (a visible set locked there): the schedule is then the one made from that
// point, whatever the view point.
void scheduleFacePasses(const BspLevelData& level, const std::vector<uint8_t>& faceFacts,
                        const Vec3& viewPoint, const PassCounters& counters,
                        std::vector<uint32_t>& drawnFaces, FaceSchedule& schedule,
                        bool curvedSurfaces = false, const std::vector<int32_t>* extraFaces = nullptr,
                        const Vec3* visibilityFrom = nullptr);
