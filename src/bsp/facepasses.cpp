/*
 * Turns a view point into an ordered list of face draws. scheduleFacePasses finds the leaf with
 * findLeaf, its cluster with viewClusterOf, then walks the leaves that clusterVisible lets
 * through, using a bitset to take each face once and a running set of counters that passes from
 * face to face. The other functions answer cluster questions from the same records: which clusters
 * a box reaches, how many there are or can be seen, and which one a face belongs to.
 */
#include "bsp/facepasses.h"

#include <algorithm>
#include <cstdint>

namespace {

// Sets the face's bit; false when it was set already (drawn this frame).
bool markFace(std::vector<uint32_t>& drawnFaces, int32_t face) {
    // One bit per face, 32 to a word: face 70 is bit 6 of word 2. The caller must pass a face that
    // is not negative and lies within the bitset.
    uint32_t& word = drawnFaces[static_cast<size_t>(face) / 32];
    const uint32_t bit = 1u << (face % 32);
    if (word & bit) return false;
    word |= bit;
    return true;
}

// The passes of one face, moving the counters as the grid loops leave them.
void appendPasses(int32_t face, uint8_t facts, PassCounters& counters, FaceSchedule& schedule) {
    // An ordinary face gets grid 0 and takes the counters as they stand now, so its place after or
    // before a "project" face decides the values it carries.
    if (!(facts & FACE_PROJECT)) {
        schedule.entries.push_back({face, 0, counters.manipX, counters.manipY});
        ++schedule.passes;
        ++schedule.faces;
        return;
    }
    const int32_t divisions = counters.divisions;
    // The counters end as a nested x, y loop would leave them. With 3 divisions the face has 9
    // passes and both counters end at 3. With none, the outer loop would set x to 0 and stop, so
    // manipX is cleared before the return while manipY keeps its value and no entry is added.
    counters.manipX = 0;
    if (divisions <= 0) return;
    const ScheduledFace entry = {face, divisions, 0, 0};
    schedule.entries.push_back(entry);
    schedule.passes += passCount(entry);
    counters.manipX = divisions;
    counters.manipY = divisions;
    ++schedule.faces;
}

}  // namespace

int32_t findLeaf(const BspLevelData& level, const Vec3& point) {
    const int32_t numNodes = static_cast<int32_t>(level.nodes.records.size());
    const int32_t numPlanes = static_cast<int32_t>(level.planes.records.size());
    int32_t index = 0;
    // Validated trees only go to larger node indices, so a walk never takes
    // more steps than there are nodes; the bound keeps damaged ones finite.
    for (int32_t steps = 0; index >= 0; ++steps) {
        // An empty tree fails here on the first step, as index 0 is already past the nodes.
        if (index >= numNodes || steps >= numNodes) return -1;
        const BspNode& node = level.nodes.records[index];
        if (node.plane < 0 || node.plane >= numPlanes) return -1;
        const BspPlane& plane = level.planes.records[node.plane];
        // Summed in double and rounded to float once, just before the sign test. A point exactly
        // on the plane gives 0 and goes to the back child.
        const float distance = static_cast<float>(
            static_cast<double>(plane.normal[0]) * point.x + static_cast<double>(plane.normal[1]) * point.y +
            static_cast<double>(plane.normal[2]) * point.z - plane.dist);
        index = distance > 0 ? node.front : node.back;
    }
    // Children below zero are leaves stored as their complement: -1 is leaf 0, -5 is leaf 4. The
    // result is not compared with the leaf count here; viewClusterOf does that.
    return ~index;
}

int32_t viewClusterOf(const BspLevelData& level, int32_t leaf) {
    const int32_t numLeafs = static_cast<int32_t>(level.leafs.records.size());
    const int32_t cluster = leaf >= 0 && leaf < numLeafs ? level.leafs.records[static_cast<size_t>(leaf)].cluster : -1;
    // A cluster without a vector of its own cannot say what it sees.
    if (cluster >= level.visibility.numVectors() || level.visibility.bits.empty()) return -1;
    return cluster;
}

std::vector<int32_t> boxClusters(const BspLevelData& level, const float mins[3], const float maxs[3]) {
    const int32_t numNodes = static_cast<int32_t>(level.nodes.records.size());
    const int32_t numPlanes = static_cast<int32_t>(level.planes.records.size());
    const int32_t numLeafs = static_cast<int32_t>(level.leafs.records.size());
    std::vector<int32_t> clusters;
    std::vector<int32_t> stack = {0};
    std::vector<uint8_t> seenLeaf(static_cast<size_t>(numLeafs), 0);
    // Validated trees only go to larger node indices: each node is met once
    // per path, and no more steps than nodes and leaves are taken in all.
    for (int64_t steps = 0; !stack.empty() && steps <= 2 * (static_cast<int64_t>(numNodes) + numLeafs); ++steps) {
        const int32_t index = stack.back();
        stack.pop_back();
        if (index < 0) {
            const int32_t leaf = ~index;
            // Several paths can end in the same leaf, and several leaves can share a cluster. The
            // flags stop the first kind of repeat, the search below the second.
            if (leaf >= numLeafs || seenLeaf[static_cast<size_t>(leaf)]) continue;
            seenLeaf[static_cast<size_t>(leaf)] = 1;
            const int32_t cluster = level.leafs.records[static_cast<size_t>(leaf)].cluster;
            if (cluster >= 0 && std::find(clusters.begin(), clusters.end(), cluster) == clusters.end())
                clusters.push_back(cluster);
            continue;
        }
        if (index >= numNodes) continue;
        const BspNode& node = level.nodes.records[static_cast<size_t>(index)];
        if (node.plane < 0 || node.plane >= numPlanes) continue;
        const BspPlane& plane = level.planes.records[static_cast<size_t>(node.plane)];
        // The box's corners nearest and farthest along the plane's normal.
        double near = -plane.dist, far = -plane.dist;
        for (int axis = 0; axis < 3; ++axis) {
            const double n = plane.normal[axis];
            near += n * (n >= 0 ? mins[axis] : maxs[axis]);
            far += n * (n >= 0 ? maxs[axis] : mins[axis]);
        }
        // A box that only touches the plane from behind has far 0 and goes back alone. One that
        // touches it from the front has near 0 and goes both ways, since findLeaf puts points on
        // the plane at the back.
        if (far > 0) stack.push_back(node.front);
        if (near <= 0) stack.push_back(node.back);
    }
    return clusters;
}

bool clusterVisible(const BspVisData& visibility, int32_t from, int32_t to) {
    if (from < 0 || to < 0) return false;
    // Each cluster owns a row of bytesPerVector bytes with one bit per target, lowest bit first:
    // target 13 is bit 5 of byte 1 in the row. The product is 64-bit so that large cluster numbers
    // cannot wrap past the size test.
    const int64_t byte = static_cast<int64_t>(from) * visibility.bytesPerVector() + to / 8;
    if (byte >= static_cast<int64_t>(visibility.bits.size())) return false;
    return (visibility.bits[static_cast<size_t>(byte)] >> (to % 8)) & 1u;
}

int32_t clusterCount(const BspLevelData& level) {
    if (level.visibility.numVectors() > 0 && !level.visibility.bits.empty()) return level.visibility.numVectors();
    // A damaged leaf may name any number; the count stays an int32_t.
    int32_t highest = -1;
    // Capping at INT32_MAX - 1 keeps the + 1 below from overflowing. With no leaf, or only leaves
    // of cluster -1, the count is 0.
    for (const BspLeaf& leaf : level.leafs.records) highest = std::max(highest, std::min(leaf.cluster, INT32_MAX - 1));
    return highest + 1;
}

int32_t visibleClusterCount(const BspLevelData& level, int32_t from) {
    const int32_t clusters = clusterCount(level);
    // Without vectors (from a cluster or not) every leaf is drawn.
    if (from < 0 || from >= level.visibility.numVectors() || level.visibility.bits.empty()) return clusters;
    int32_t visible = 0;
    for (int32_t to = 0; to < clusters; ++to) visible += clusterVisible(level.visibility, from, to);
    return visible;
}

std::vector<int32_t> faceClusters(const BspLevelData& level) {
    const size_t numFaces = level.faces.records.size();
    const int64_t numLeafFaces = static_cast<int64_t>(level.leaffaces.records.size());
    std::vector<int32_t> clusters(numFaces, -1);
    for (const BspLeaf& leaf : level.leafs.records) {
        if (leaf.cluster < 0 || leaf.firstLeafFace < 0 || leaf.numLeafFaces < 0 ||
            static_cast<int64_t>(leaf.firstLeafFace) + leaf.numLeafFaces > numLeafFaces)
            continue;
        for (int32_t j = 0; j < leaf.numLeafFaces; ++j) {
            const int32_t face = level.leaffaces.records[static_cast<size_t>(leaf.firstLeafFace + j)];
            // Only a face still at -1 takes a cluster, which is what makes the first leaf win.
            if (face >= 0 && static_cast<size_t>(face) < numFaces && clusters[static_cast<size_t>(face)] < 0)
                clusters[static_cast<size_t>(face)] = leaf.cluster;
        }
    }
    return clusters;
}

void scheduleFacePasses(const BspLevelData& level, const std::vector<uint8_t>& faceFacts,
                        const Vec3& viewPoint, const PassCounters& counters,
                        std::vector<uint32_t>& drawnFaces, FaceSchedule& schedule, bool curvedSurfaces,
                        const std::vector<int32_t>* extraFaces, const Vec3* visibilityFrom) {
    schedule.entries.clear();
    schedule.passes = 0;
    schedule.deferred.clear();
    schedule.faces = 0;
    schedule.leaves = 0;
    // A working copy: the caller's counters stay as they were, and the values after the last face
    // come back in schedule.end.
    PassCounters live = counters;

    const int32_t numFaces = static_cast<int32_t>(level.faces.records.size());
    const size_t words = static_cast<size_t>(drawnFacesWordCount(numFaces));
    if (drawnFaces.size() < words) drawnFaces.resize(words);
    // Clears the whole bitset, also words beyond this level's faces when the caller's vector is
    // larger.
    std::fill(drawnFaces.begin(), drawnFaces.end(), 0u);

    schedule.viewPoint = viewPoint;
    schedule.viewLeaf = findLeaf(level, visibilityFrom ? *visibilityFrom : viewPoint);
    schedule.viewCluster = viewClusterOf(level, schedule.viewLeaf);

    const auto drawable = [&](int32_t face, uint8_t facts) {
        // Without a material nothing is drawn. Polygons need no more than that; the rest need both
        // the curvedSurfaces switch and their FACE_CURVED bit.
        if (!(facts & FACE_HAS_MATERIAL)) return false;
        return level.faces.records[face].type == FACE_POLYGON || (curvedSurfaces && (facts & FACE_CURVED));
    };
    const auto factsOf = [&](int32_t face) -> uint8_t {
        return static_cast<size_t>(face) < faceFacts.size() ? faceFacts[face] : 0;
    };

    const auto visit = [&](int32_t face) {
        if (face < 0 || face >= numFaces) return;
        const uint8_t facts = factsOf(face);
        // A transparent face is put aside without being marked, so it may stand in deferred
        // several times; the later loop marks it and drops the repeats. An opaque face is marked
        // before the drawable test, so its bit is set even if it is then not drawn.
        if (facts & FACE_TRANSPARENT) {
            schedule.deferred.push_back(face);
        } else if (markFace(drawnFaces, face) && drawable(face, facts)) {
            appendPasses(face, facts, live, schedule);
        }
    };
    const int64_t numLeafFaces = static_cast<int64_t>(level.leaffaces.records.size());
    for (const BspLeaf& leaf : level.leafs.records) {
        // Once a view cluster is known, leaves of a negative cluster are left out too, because
        // clusterVisible refuses them.
        if (schedule.viewCluster >= 0 && !clusterVisible(level.visibility, schedule.viewCluster, leaf.cluster))
            continue;
        if (leaf.firstLeafFace < 0 || leaf.numLeafFaces < 0 ||
            static_cast<int64_t>(leaf.firstLeafFace) + leaf.numLeafFaces > numLeafFaces)
            continue;
        ++schedule.leaves;
        for (int32_t j = 0; j < leaf.numLeafFaces; ++j) visit(level.leaffaces.records[leaf.firstLeafFace + j]);
    }
    if (extraFaces)
        for (const int32_t face : *extraFaces) visit(face);
    // Runs after the leaves and the extra faces, and carries on with the same live counters, so a
    // transparent face sees what the last opaque "project" face left.
    for (const int32_t face : schedule.deferred) {
        const uint8_t facts = factsOf(face);
        if (markFace(drawnFaces, face) && drawable(face, facts)) appendPasses(face, facts, live, schedule);
    }
    schedule.end = live;
}
