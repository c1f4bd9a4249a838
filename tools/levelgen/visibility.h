// Potentially visible sets for generated levels. Clusters are joined where
// their rooms touch, and a cluster counts as visible from another when at
// most `hops` openings lie between them. Generated layouts bend every
// corridor, so two hops cover what one can really see, and a room two bends
// away stays hidden.
#pragma once

#include <cstdint>
#include <vector>

#include "levelgen/leveldesc.h"

struct ClusterVisibility {
    int numClusters = 0;
    int bytesPerVector = 0;     // a multiple of 8, as level compilers write it
    std::vector<uint8_t> bits;  // numClusters vectors of bytesPerVector bytes

    bool visible(int from, int to) const;
};

ClusterVisibility clusterVisibility(const std::vector<Room>& rooms, int hops);
