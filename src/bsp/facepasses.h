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
// a material are drawn; a face of the material named "project" is drawn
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

// The pass counters of "project" faces: divisions per axis and the values of
// manipX/manipY, as they are before a frame or after its last face.
struct PassCounters {
    int32_t divisions = 0;
    int32_t manipX = 0;
    int32_t manipY = 0;
};

// The result of one schedule, kept between frames so its storage is reused.
struct FaceSchedule {
    std::vector<FacePass> passes;  // in drawing order
    int32_t viewLeaf = -1;         // -1: no tree to walk
    int32_t viewCluster = -1;      // -1: every leaf is visible
    int32_t faces = 0;             // faces with at least one pass
    // manipX/manipY as the last face leaves them: both equal to divisions
    // after a "project" face, or manipX 0 alone when divisions <= 0.
    PassCounters end;

    std::vector<int32_t> deferred;  // scratch: transparent faces as met
};

// The leaf containing the point: the tree is walked from node 0, a point on
// a plane going to the back child. -1 when there is no node to start from or
// the walk leaves the records.
int32_t findLeaf(const BspLevelData& level, const Vec3& point);

// Whether cluster `to` is potentially visible from cluster `from`; false for
// negative clusters and for bits outside the vectors.
bool clusterVisible(const BspVisData& visibility, int32_t from, int32_t to);

// Fills `schedule` for a view point. faceFacts holds one FaceFact mask per
// face (a missing entry means no material); drawnFaces is the one-bit-per-face
// scratch bitset, cleared here (grown only if too small).
void scheduleFacePasses(const BspLevelData& level, const std::vector<uint8_t>& faceFacts,
                        const Vec3& viewPoint, const PassCounters& counters,
                        std::vector<uint32_t>& drawnFaces, FaceSchedule& schedule);
