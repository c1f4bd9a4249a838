#include "levelgen/bsptree.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace {

struct Split {
    int axis = -1;
    int at = 0;
};

class TreeBuilder {
public:
    TreeBuilder(const std::vector<Room>& rooms, int maxLeafSize)
        : rooms_(rooms), maxLeafSize_(maxLeafSize) {}

    // Returns the child value that names the subtree: a node index, or the
    // complement of a leaf index.
    int build(const IntBox& region) {
        std::vector<int> inside;
        for (size_t i = 0; i < rooms_.size(); ++i) {
            if (volumesOverlap(rooms_[i].box, region)) inside.push_back(static_cast<int>(i));
        }
        if (inside.empty()) return ~addLeaf(region, -1);

        Split split;
        if (inside.size() == 1 && boxContains(rooms_[inside[0]].box, region)) {
            split = halve(region);
            if (split.axis < 0) return ~addLeaf(region, rooms_[inside[0]].cluster);
        } else {
            split = bestBoundary(region, inside);
        }
        return addNode(region, split);
    }

    BspTree tree;

private:
    int addLeaf(const IntBox& region, int cluster) {
        BspLeaf leaf{};
        leaf.cluster = cluster;
        leaf.area = cluster < 0 ? -1 : 0;
        for (int i = 0; i < 3; ++i) {
            leaf.mins[i] = region.lo[i];
            leaf.maxs[i] = region.hi[i];
        }
        tree.leafs.push_back(leaf);
        tree.leafBoxes.push_back(region);
        return static_cast<int>(tree.leafs.size()) - 1;
    }

    int addNode(const IntBox& region, const Split& split) {
        const int index = static_cast<int>(tree.nodes.size());
        BspNode node{};
        node.plane = planeIndex(split);
        for (int i = 0; i < 3; ++i) {
            node.mins[i] = region.lo[i];
            node.maxs[i] = region.hi[i];
        }
        tree.nodes.push_back(node);
        IntBox above = region, below = region;
        above.lo[split.axis] = split.at;
        below.hi[split.axis] = split.at;
        const int front = build(above);
        const int back = build(below);
        tree.nodes[index].front = front;
        tree.nodes[index].back = back;
        return index;
    }

    int planeIndex(const Split& split) {
        BspPlane plane{};
        plane.normal[split.axis] = 1.0f;
        plane.dist = static_cast<float>(split.at);
        for (size_t i = 0; i < tree.planes.size(); ++i) {
            const BspPlane& p = tree.planes[i];
            if (p.normal[split.axis] == 1.0f && p.dist == plane.dist) return static_cast<int>(i);
        }
        tree.planes.push_back(plane);
        return static_cast<int>(tree.planes.size()) - 1;
    }

    // The longest axis of a region inside one room, halved, when it is longer
    // than the leaf size; no split otherwise.
    Split halve(const IntBox& region) const {
        Split s;
        int longest = maxLeafSize_;
        for (int i = 0; i < 3; ++i) {
            const int length = region.hi[i] - region.lo[i];
            if (maxLeafSize_ > 0 && length > longest) {
                longest = length;
                s.axis = i;
                s.at = region.lo[i] + length / 2;
            }
        }
        return s;
    }

    // A room boundary strictly inside the region: the one that cuts through
    // the fewest rooms, then the one that leaves the most even number of
    // rooms on its two sides, then the lowest axis and coordinate.
    Split bestBoundary(const IntBox& region, const std::vector<int>& inside) const {
        Split best;
        std::tuple<int, int, int, int> bestScore;
        for (int axis = 0; axis < 3; ++axis) {
            for (int r : inside) {
                for (int at : {rooms_[r].box.lo[axis], rooms_[r].box.hi[axis]}) {
                    if (at <= region.lo[axis] || at >= region.hi[axis]) continue;
                    int cut = 0, below = 0, above = 0;
                    for (int o : inside) {
                        const IntBox& b = rooms_[o].box;
                        if (b.hi[axis] <= at) {
                            ++below;
                        } else if (b.lo[axis] >= at) {
                            ++above;
                        } else {
                            ++cut;
                        }
                    }
                    const auto score = std::make_tuple(cut, std::abs(above - below), axis, at);
                    if (best.axis < 0 || score < bestScore) {
                        best.axis = axis;
                        best.at = at;
                        bestScore = score;
                    }
                }
            }
        }
        return best;
    }

    const std::vector<Room>& rooms_;
    int maxLeafSize_;
};

}  // namespace

BspTree buildBspTree(const std::vector<Room>& rooms, const IntBox& bounds, int maxLeafSize) {
    TreeBuilder builder(rooms, maxLeafSize);
    const int root = builder.build(bounds);
    if (root < 0) {
        // A tree walk starts at node 0, so even a single leaf needs a node
        // above it: one plane with the same leaf on both sides.
        BspNode node{};
        node.front = root;
        node.back = root;
        for (int i = 0; i < 3; ++i) {
            node.mins[i] = bounds.lo[i];
            node.maxs[i] = bounds.hi[i];
        }
        BspPlane plane{};
        plane.normal[2] = 1.0f;
        builder.tree.planes.push_back(plane);
        builder.tree.nodes.push_back(node);
    }
    return builder.tree;
}

namespace {

void collectLeaves(const BspTree& tree, int child, const IntRect& rect, std::vector<int>& out) {
    if (child < 0) {
        const int leaf = ~child;
        if (tree.leafs[leaf].cluster >= 0 && rectTouchesBox(rect, tree.leafBoxes[leaf])) {
            out.push_back(leaf);
        }
        return;
    }
    const BspNode& node = tree.nodes[child];
    const BspPlane& plane = tree.planes[node.plane];
    const int axis = plane.normal[0] != 0.0f ? 0 : plane.normal[1] != 0.0f ? 1 : 2;
    const int at = static_cast<int>(plane.dist);
    int lo, hi;
    if (rect.axis == axis) {
        lo = hi = rect.at;
    } else {
        const int k = uAxis(rect.axis) == axis ? 0 : 1;
        lo = rect.lo[k];
        hi = rect.hi[k];
    }
    // A rectangle lying in the plane touches both sides; one that only meets
    // the plane along an edge touches the other side with no area.
    if (hi > at || (lo == at && hi == at)) collectLeaves(tree, node.front, rect, out);
    if (lo < at || (lo == at && hi == at)) collectLeaves(tree, node.back, rect, out);
}

}  // namespace

std::vector<int> leavesTouching(const BspTree& tree, const IntRect& rect) {
    std::vector<int> out;
    if (!tree.nodes.empty()) collectLeaves(tree, 0, rect, out);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}
