/*
 * Works out which clusters can see each other by counting steps between touching rooms. Contacts
 * between rooms become a neighbour list per cluster, and a breadth-first walk from each cluster
 * fills its row of bits, which visible() reads back.
 */
#include "levelgen/visibility.h"

#include <algorithm>
#include <deque>

bool ClusterVisibility::visible(int from, int to) const {
    if (from < 0 || to < 0 || from >= numClusters || to >= numClusters) return false;
    // With 8 bytes per row, from 1 and to 10 read bit 2 of byte 9.
    return (bits[static_cast<size_t>(from) * bytesPerVector + to / 8] >> (to % 8)) & 1;
}

ClusterVisibility clusterVisibility(const std::vector<Room>& rooms, int hops) {
    ClusterVisibility vis;
    for (const Room& r : rooms) vis.numClusters = std::max(vis.numClusters, r.cluster + 1);
    // Rounds up to whole 64-bit words: 65 clusters need 16 bytes per row.
    vis.bytesPerVector = (vis.numClusters + 63) / 64 * 8;
    vis.bits.assign(static_cast<size_t>(vis.numClusters) * vis.bytesPerVector, 0);

    std::vector<std::vector<int>> neighbours(vis.numClusters);
    for (size_t a = 0; a < rooms.size(); ++a) {
        for (size_t b = 0; b < rooms.size(); ++b) {
            const int ca = rooms[a].cluster, cb = rooms[b].cluster;
            // Rooms with a negative cluster take no part, and rooms sharing a cluster need no
            // link.
            if (a == b || ca == cb || ca < 0 || cb < 0) continue;
            for (int side = 0; side < 6; ++side) {
                IntRect contact;
                if (sideContact(rooms[a].box, side, rooms[b].box, contact)) {
                    neighbours[ca].push_back(cb);
                    break;
                }
            }
        }
    }

    for (int from = 0; from < vis.numClusters; ++from) {
        std::vector<int> distance(vis.numClusters, -1);
        std::deque<int> queue = {from};
        distance[from] = 0;
        while (!queue.empty()) {
            const int c = queue.front();
            queue.pop_front();
            vis.bits[static_cast<size_t>(from) * vis.bytesPerVector + c / 8] |=
                static_cast<uint8_t>(1u << (c % 8));
            // The bit is set before this test, so clusters exactly hops away are marked but not
            // walked past.
            if (distance[c] == hops) continue;
            for (int n : neighbours[c]) {
                if (distance[n] < 0) {
                    distance[n] = distance[c] + 1;
                    queue.push_back(n);
                }
            }
        }
    }
    return vis;
}
