// The ways the viewer can show a level besides its own look, for level
// makers who study its light, its images, its clusters and how often each
// pixel is drawn, and the colours they show these in. Plain values and
// functions, no GL: what the drawing layers colour with is decided here,
// so tests read it without a context.
//
//   normal      the level as its materials draw it
//   lightmap    the light alone: lightmapped faces their lightmap, faces
//               without one their vertex colour (meshes) or white
//   fullbright  each face's first image without its light
//   clusters    each face in the colour of its cluster, shaded by its light
//   overdraw    how many fragments each pixel took, as a colour scale with
//               its key in the lower-left corner
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ViewMode : uint8_t { Normal, Lightmap, Fullbright, Clusters, Overdraw };

constexpr int kViewModeCount = 5;

// "normal", "lightmap", "fullbright", "clusters", "overdraw".
const char* viewModeName(ViewMode mode);
// A name as viewModeName gives it (exactly); false for anything else.
bool parseViewMode(const std::string& name, ViewMode& mode);
// The mode after this one, the last one followed by normal.
ViewMode nextViewMode(ViewMode mode);
// "normal, lightmap, fullbright, clusters or overdraw", for usage lines.
std::string viewModeChoices();

// Whether the level's faces are drawn with the mode's own program instead
// of their materials (lightmap, fullbright and clusters); overdraw counts
// the materials' own fragments.
bool viewModeOverridesMaterials(ViewMode mode);

struct Rgb8 {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb8& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb8& o) const { return !(*this == o); }
};

// The colour of a cluster, the same in every run: hues a golden-ratio step
// apart, so that clusters with neighbouring numbers (which compilers give
// to neighbouring places) never look alike, saturated enough never to be
// taken for the grey of faces in no cluster (-1 and below).
Rgb8 clusterColour(int32_t cluster);
constexpr Rgb8 kNoClusterColour = {128, 128, 128};

// The overdraw scale: 0 black, 1 blue, 2 green, 3 yellow, 4 orange, and
// kOverdrawSteps or more red.
constexpr uint32_t kOverdrawSteps = 5;
Rgb8 overdrawColour(uint32_t count);

// A rectangle of the overdraw key in window pixels, origin at the lower
// left, x0 <= x < x1, y0 <= y < y1.
struct KeyRect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Rgb8 colour;
};
// The key: a square per step of the scale in its colour along the lower
// left edge, each with its count written in black pixels ("5+" on the
// last), squares first then the writing, for a viewport of that size. Empty
// when the viewport is too small to hold it.
std::vector<KeyRect> overdrawKey(int32_t viewportWidth, int32_t viewportHeight);
