// Gathering a frame's passes into draw calls: sortable passes of one state
// become one draw between barriers, whatever lies between them; barriers
// stay in the schedule's order, consecutive equal ones share a draw; no
// triangle is dropped or drawn twice, and no pass crosses a barrier.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bsp/passbatches.h"

namespace {

// One state per letter, 'A' = material 0; a lower-case letter is the same
// state, but the pass is a barrier; '.' a sortable pass without triangles.
PassState stateOf(char c) {
    PassState s;
    s.material = (c >= 'a' ? c - 'a' : c - 'A');
    s.program = 10 + static_cast<uint32_t>(s.material % 2);  // two programs, interleaved by material
    s.lightmap = 1;
    return s;
}

// Pass i draws level indices 3i .. 3i + 2, each index its pass's number.
std::vector<uint32_t> levelIndicesFor(size_t passes) {
    std::vector<uint32_t> indices;
    for (size_t i = 0; i < passes; ++i)
        for (int k = 0; k < 3; ++k) indices.push_back(static_cast<uint32_t>(i));
    return indices;
}

// The batches as "STATE:passes..." separated by spaces, a pass as the
// numbers its triangles carry.
std::string gather(const std::string& passes) {
    const std::vector<uint32_t> indices = levelIndicesFor(passes.size());
    PassGatherer g;
    g.begin(&indices);
    for (size_t i = 0; i < passes.size(); ++i) {
        const char c = passes[i];
        if (c == '.') {
            g.add(stateOf('A'), IndexRange(), true);
            continue;
        }
        g.add(stateOf(c), {static_cast<uint32_t>(3 * i), 3}, c < 'a');
    }
    g.finish();
    std::string out;
    for (const DrawBatch& b : g.batches()) {
        if (!out.empty()) out += ' ';
        out += static_cast<char>('A' + b.state.material);
        out += ':';
        for (uint32_t k = 0; k < b.count; k += 3) out += std::to_string(g.stream()[b.first + k]);
    }
    return out;
}

TEST(PassGatherer, SortablePassesGatherByStateBetweenBarriers) {
    const struct {
        const char* passes;
        const char* batches;
    } cases[] = {
        {"", ""},
        {"A", "A:0"},
        {"AAA", "A:012"},
        // Interleaved states: one draw each, as they first appear when all
        // are equally near.
        {"ABAB", "A:02 B:13"},
        {"BCAB", "B:03 C:1 A:2"},
        // A barrier splits the stretch; gathering resumes after it.
        {"ABcAB", "A:0 B:1 C:2 A:3 B:4"},
        {"AAbAA", "A:01 B:2 A:34"},
        // Consecutive equal barriers share a draw, as does a barrier right
        // after the last gathered draw of its state.
        {"abba", "A:0 B:12 A:3"},
        {"BAb", "B:0 A:1 B:2"},
        {"ABa", "A:0 B:1 A:2"},
        {"ABb", "A:0 B:12"},
        // Sortable passes without triangles draw nothing.
        {"A.A.", "A:02"},
    };
    for (const auto& c : cases) EXPECT_EQ(gather(c.passes), c.batches) << c.passes;
}

// Sortable passes are drawn nearest first: groups by their nearest pass,
// each group's passes by distance.
TEST(PassGatherer, NearerGroupsAndPassesComeFirst) {
    const std::vector<uint32_t> indices = levelIndicesFor(4);
    PassGatherer g;
    g.begin(&indices);
    const float distances[] = {5, 1, 0, 3};
    const char states[] = "ABAB";
    for (uint32_t i = 0; i < 4; ++i) g.add(stateOf(states[i]), {3 * i, 3}, true, distances[i]);
    g.finish();
    ASSERT_EQ(g.batches().size(), 2u);
    std::string order;
    for (const DrawBatch& b : g.batches())
        for (uint32_t k = 0; k < b.count; k += 3) order += std::to_string(g.stream()[b.first + k]);
    EXPECT_EQ(order, "2013");
}

TEST(PassGatherer, BarriersWithoutTrianglesKeepTheirStateAndRangesOutsideTheLevelDrawNothing) {
    const std::vector<uint32_t> indices = levelIndicesFor(2);
    PassGatherer g;
    g.begin(&indices);
    g.add(stateOf('A'), {0, 3}, true);
    g.add(stateOf('B'), {4, 6}, true);           // runs past the end
    g.add(stateOf('C'), {UINT32_MAX, 3}, true);  // first + count overflows
    g.add(stateOf('b'), IndexRange(), false);
    g.finish();
    ASSERT_EQ(g.batches().size(), 2u);
    EXPECT_EQ(g.batches()[0].count, 3u);
    EXPECT_EQ(g.batches()[1].state.material, 1);
    EXPECT_EQ(g.batches()[1].count, 0u);
    EXPECT_EQ(g.stream().size(), 3u);
}

// Random frames, drawn and emptied in parts as the renderer does when its
// stream fills: every pass's triangles are drawn exactly once, each barrier
// keeps its place relative to every other pass, and the storage stops
// growing once it has seen the largest frame.
TEST(PassGatherer, RandomFramesDrawEveryPassOnceAndNoPassCrossesABarrier) {
    std::mt19937 random(7);
    PassGatherer g;
    size_t capacity = 0;
    for (int frame = 0; frame < 400; ++frame) {
        const size_t passes = 1 + random() % 60;
        const std::vector<uint32_t> indices = levelIndicesFor(passes);
        std::vector<bool> barrier(passes);
        g.begin(&indices);
        // Drawn position of each pass, in order of drawing.
        std::vector<int64_t> drawnAt(passes, -1);
        int64_t position = 0;
        const auto drawAll = [&] {
            g.finish();
            for (const DrawBatch& b : g.batches())
                for (uint32_t k = 0; k < b.count; k += 3) {
                    const uint32_t pass = g.stream()[b.first + k];
                    ASSERT_LT(pass, passes);
                    EXPECT_EQ(drawnAt[pass], -1) << "pass " << pass << " drawn twice";
                    EXPECT_EQ(b.state.material, static_cast<int32_t>(pass % 5)) << "wrong state";
                    drawnAt[pass] = position++;
                }
            g.drawn();
        };
        for (size_t i = 0; i < passes; ++i) {
            barrier[i] = random() % 4 == 0;
            PassState s;
            s.material = static_cast<int32_t>(i % 5);
            g.add(s, {static_cast<uint32_t>(3 * i), 3}, !barrier[i]);
            if (random() % 16 == 0) drawAll();
        }
        drawAll();
        for (size_t i = 0; i < passes; ++i) {
            ASSERT_GE(drawnAt[i], 0) << "pass " << i << " never drawn";
            for (size_t j = i + 1; j < passes; ++j) {
                if (barrier[i] || barrier[j]) {
                    EXPECT_LT(drawnAt[i], drawnAt[j]) << i << " and " << j;
                }
            }
        }
        if (frame == 200) capacity = g.capacity();
        if (frame > 200) {
            EXPECT_LE(g.capacity(), capacity) << "storage grew at frame " << frame;
        }
    }
}

}  // namespace
