// The view modes' names and the colours they show a level in, without GL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "renderer/viewmode.h"

namespace {

int distance(const Rgb8& a, const Rgb8& b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

int chroma(const Rgb8& c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }

TEST(ViewMode, NamesParseBackAndF9VisitsEveryModeInTurn) {
    ViewMode mode = ViewMode::Normal;
    std::string visited;
    for (int i = 0; i < kViewModeCount; ++i) {
        ViewMode parsed = ViewMode::Overdraw;
        ASSERT_TRUE(parseViewMode(viewModeName(mode), parsed)) << viewModeName(mode);
        EXPECT_EQ(parsed, mode);
        visited += std::string(viewModeName(mode)) + " ";
        mode = nextViewMode(mode);
    }
    EXPECT_EQ(visited, "normal lightmap fullbright clusters overdraw ");
    EXPECT_EQ(mode, ViewMode::Normal);
    EXPECT_EQ(viewModeChoices(), "normal, lightmap, fullbright, clusters or overdraw");
    for (const char* word : {"", "Normal", "cluster", "clusters ", "overdraw2", "lightmaps"}) {
        ViewMode untouched = ViewMode::Clusters;
        EXPECT_FALSE(parseViewMode(word, untouched)) << "'" << word << "'";
        EXPECT_EQ(untouched, ViewMode::Clusters) << "'" << word << "'";
    }
}

TEST(ViewMode, ClusterColoursAreStableAndNeighboursDiffer) {
    // Compilers number neighbouring clusters close together: each colour is
    // clearly another than the next one's, and none is the grey of no cluster.
    for (int32_t c = 0; c < 5000; ++c) {
        const Rgb8 colour = clusterColour(c);
        ASSERT_EQ(colour, clusterColour(c)) << c;
        ASSERT_GE(distance(colour, clusterColour(c + 1)), 150) << c;
        ASSERT_GE(distance(colour, clusterColour(c + 2)), 60) << c;
        ASSERT_GE(chroma(colour), 100) << c;
    }
    for (int32_t c : {-1, -2, -1000}) EXPECT_EQ(clusterColour(c), kNoClusterColour) << c;
    // Fixed across runs and builds: a picture of clusters is comparable.
    const Rgb8 first = clusterColour(0);
    EXPECT_EQ(first, (Rgb8{199, 70, 70}));
    EXPECT_EQ(clusterColour(2147483647), clusterColour(2147483647));
}

TEST(ViewMode, OverdrawScaleAndItsKey) {
    const struct {
        uint32_t count;
        Rgb8 colour;
    } scale[] = {{0, {0, 0, 0}},       {1, {40, 90, 255}},  {2, {0, 200, 0}},      {3, {255, 230, 0}},
                 {4, {255, 140, 0}},   {5, {255, 0, 0}},    {6, {255, 0, 0}},      {4000000000u, {255, 0, 0}}};
    for (const auto& s : scale) EXPECT_EQ(overdrawColour(s.count), s.colour) << s.count;

    const std::vector<KeyRect> key = overdrawKey(800, 600);
    ASSERT_GT(key.size(), kOverdrawSteps);
    // A square per step in its colour, left to right in the lower left
    // corner, then black writing inside the squares.
    for (uint32_t k = 1; k <= kOverdrawSteps; ++k) {
        const KeyRect& square = key[k - 1];
        EXPECT_EQ(square.colour, overdrawColour(k)) << k;
        EXPECT_LT(square.x1, 200) << k;
        EXPECT_LT(square.y1, 50) << k;
        if (k > 1) {
            EXPECT_GE(square.x0, key[k - 2].x1) << k;
        }
    }
    for (size_t i = kOverdrawSteps; i < key.size(); ++i) {
        const KeyRect& cell = key[i];
        EXPECT_EQ(cell.colour, (Rgb8{0, 0, 0}));
        const bool inside = std::any_of(key.begin(), key.begin() + kOverdrawSteps, [&](const KeyRect& s) {
            return cell.x0 >= s.x0 && cell.x1 <= s.x1 && cell.y0 >= s.y0 && cell.y1 <= s.y1;
        });
        EXPECT_TRUE(inside) << "cell " << i;
    }
    EXPECT_TRUE(overdrawKey(100, 600).empty());
    EXPECT_TRUE(overdrawKey(800, 20).empty());
    EXPECT_TRUE(overdrawKey(0, 0).empty());
}

}  // namespace
