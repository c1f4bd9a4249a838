// Packs lightmap rectangles into square pages (128 x 128 luxels in BSP
// files). Shelf packing: tallest first, left to right along a shelf, a new
// shelf below when a row is full, a new page when a page is full.
#pragma once

#include <vector>

struct LightmapSize {
    int width = 0;
    int height = 0;
};

struct LightmapPlacement {
    int page = 0;
    int x = 0;
    int y = 0;
};

// One placement per size, in the order given; rectangles never overlap and
// stay inside their page. Sizes larger than a page are clamped to it: callers
// cut their faces small enough that this does not happen.
std::vector<LightmapPlacement> packLightmaps(const std::vector<LightmapSize>& sizes, int pageSize,
                                             int& pageCount);
