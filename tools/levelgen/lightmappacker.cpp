/*
 * Fills shelves in order of falling height and stores each placement under its original index, so
 * callers can pair it with its size.
 */
#include "levelgen/lightmappacker.h"

#include <algorithm>
#include <numeric>

std::vector<LightmapPlacement> packLightmaps(const std::vector<LightmapSize>& sizes, int pageSize,
                                             int& pageCount) {
    std::vector<LightmapPlacement> placed(sizes.size());
    std::vector<size_t> order(sizes.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable sorting keeps equal heights in input order, so the layout is repeatable.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return sizes[a].height > sizes[b].height; });

    pageCount = 0;
    int x = 0, y = 0, shelfHeight = 0;
    for (size_t i : order) {
        const int w = std::min(std::max(sizes[i].width, 1), pageSize);
        const int h = std::min(std::max(sizes[i].height, 1), pageSize);
        // Set inside the loop, so an empty list yields 0 pages.
        if (pageCount == 0) pageCount = 1;
        // On a 128 page, a second 100 x 20 rectangle moves to x 0, y 20.
        if (x + w > pageSize) {
            x = 0;
            y += shelfHeight;
            shelfHeight = 0;
        }
        if (y + h > pageSize) {
            ++pageCount;
            x = 0;
            y = 0;
            shelfHeight = 0;
        }
        placed[i] = {pageCount - 1, x, y};
        x += w;
        shelfHeight = std::max(shelfHeight, h);
    }
    return placed;
}
