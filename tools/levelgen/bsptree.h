// An axis-aligned BSP tree over a level's rooms. Space is cut along room
// boundaries until every leaf lies inside one room (an empty leaf with the
// room's cluster) or outside all rooms (a solid leaf, cluster -1); leaves
// longer than maxLeafSize inside a room are halved, so big rooms span several
// leaves.
#pragma once

#include <vector>

#include "bsp/lumps.h"
#include "levelgen/leveldesc.h"

struct BspTree {
    std::vector<BspPlane> planes;
    std::vector<BspNode> nodes;     // node 0 is the root
    std::vector<BspLeaf> leafs;     // leaf face ranges are left empty
    std::vector<IntBox> leafBoxes;  // the region of each leaf
};

// Planes face +axis, so a node's front child holds the part above its plane.
// Nodes are numbered before their children.
BspTree buildBspTree(const std::vector<Room>& rooms, const IntBox& bounds, int maxLeafSize);

// The non-solid leaves that share a positive area with the rectangle (for a
// wall: the leaves it is seen from), in increasing order.
std::vector<int> leavesTouching(const BspTree& tree, const IntRect& rect);
