// Batching a frame's passes into draw calls: equal consecutive states share
// a batch, index ranges join only where they touch, and nothing is dropped
// or drawn twice. With footprints a pass may join an earlier batch of its
// state (or, planned nearer first, start one earlier), but never so that
// two passes which may share a pixel swap order, unless the one moved
// first hides the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bsp/passbatches.h"

namespace {

PassState state(int32_t material, uint32_t lightmap = 1, int32_t manipX = 0, int32_t manipY = 0,
                uint32_t program = 5) {
    PassState s;
    s.material = material;
    s.lightmap = lightmap;
    s.program = program;
    s.manipX = manipX;
    s.manipY = manipY;
    return s;
}

// A batch as "passes@firstPass:ranges", ranges as first+count.
std::string describe(const BatchPlan& plan) {
    std::string out;
    for (const PassBatch& b : plan.batches) {
        out += std::to_string(b.numPasses) + "@" + std::to_string(b.firstPass) + ":";
        for (uint32_t r = b.firstRange; r < b.firstRange + b.numRanges; ++r)
            out += " " + std::to_string(plan.ranges[r].first) + "+" + std::to_string(plan.ranges[r].count);
        out += "|";
    }
    return out;
}

TEST(PassBatches, ConsecutiveEqualStatesShareOneDrawAndRangesJoinWhereTheyTouch) {
    const struct {
        const char* what;
        std::vector<PassState> states;
        std::vector<IndexRange> ranges;
        const char* expected;
    } cases[] = {
        {"nothing", {}, {}, ""},
        {"touching ranges join", {state(0), state(0), state(0)}, {{0, 6}, {6, 6}, {12, 3}}, "3@0: 0+15|"},
        {"scattered ranges stay apart", {state(0), state(0), state(0)}, {{12, 6}, {0, 6}, {6, 6}},
         "3@0: 12+6 0+12|"},
        {"a range before its predecessor does not join", {state(0), state(0)}, {{6, 6}, {0, 6}}, "2@0: 6+6 0+6|"},
        {"a material change splits", {state(0), state(1), state(0)}, {{0, 6}, {6, 6}, {12, 6}},
         "1@0: 0+6|1@1: 6+6|1@2: 12+6|"},
        {"a lightmap change splits", {state(0, 1), state(0, 2), state(0, 2)}, {{0, 6}, {6, 6}, {12, 6}},
         "1@0: 0+6|2@1: 6+12|"},
        {"a program change splits", {state(0, 1, 0, 0, 0), state(0, 1, 0, 0, 5)}, {{0, 6}, {6, 6}},
         "1@0: 0+6|1@1: 6+6|"},
        {"pass counters split", {state(3, 1, 0, 0), state(3, 1, 0, 1), state(3, 1, 1, 0)},
         {{0, 6}, {0, 6}, {0, 6}}, "1@0: 0+6|1@1: 0+6|1@2: 0+6|"},
        {"a repeated pass is drawn again", {state(3), state(3), state(3)}, {{0, 6}, {0, 6}, {0, 6}},
         "3@0: 0+6 0+6 0+6|"},
        {"empty ranges draw nothing but keep their pass", {state(0), state(0), state(1)}, {{0, 0}, {0, 6}, {6, 0}},
         "2@0: 0+6|1@2:|"},
    };
    BatchPlan plan;  // reused, as from frame to frame
    for (const auto& c : cases) {
        planBatches(c.states, c.ranges, plan);
        EXPECT_EQ(describe(plan), c.expected) << c.what;
    }
}

// Footprints from rectangles alone.
// Rectangles, and where given, a depth per pass and whether it hides what
// lies behind it: a pass hides another that lies deeper.
class RectFootprints : public PassFootprints {
public:
    explicit RectFootprints(std::vector<ScreenRect> rects, std::vector<int> depths = {},
                            std::vector<bool> hides = {})
        : rects_(std::move(rects)), depths_(std::move(depths)), hides_(std::move(hides)) {}
    const ScreenRect& rect(uint32_t pass) override { return rects_.at(pass); }
    int32_t shape(uint32_t) override { return -1; }
    const ScreenShapes* shapes() const override { return nullptr; }
    bool inFront(uint32_t a, uint32_t b) override {
        return a < hides_.size() && b < depths_.size() && hides_[a] && depths_[a] < depths_[b];
    }

private:
    std::vector<ScreenRect> rects_;
    std::vector<int> depths_;
    std::vector<bool> hides_;
};

ScreenRect rectAt(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    ScreenRect r;
    r.x0 = x0;
    r.y0 = y0;
    r.x1 = x1;
    r.y1 = y1;
    r.anywhere = false;
    return r;
}

// Cell c of a row of 10x10 squares: equal cells overlap, others do not.
ScreenRect cell(int32_t c) { return rectAt(c * 10, 0, c * 10 + 10, 10); }
const ScreenRect kAnywhere;  // a default rectangle may touch any pixel

// One state per letter, 'A' = material 0.
std::vector<PassState> statesOf(const std::string& letters) {
    std::vector<PassState> states;
    for (char c : letters) states.push_back(state(c - 'A'));
    return states;
}

// Pass i draws indices 6i .. 6i + 5: consecutive passes' ranges touch.
std::vector<IndexRange> rangesInOrder(size_t count) {
    std::vector<IndexRange> ranges;
    for (size_t i = 0; i < count; ++i) ranges.push_back({static_cast<uint32_t>(6 * i), 6});
    return ranges;
}

TEST(PassBatches, APassJoinsTheLatestBatchOfItsStateOnlyPastPassesThatShareNoPixelWithIt) {
    const struct {
        const char* what;
        const char* letters;
        std::vector<ScreenRect> rects;
        std::vector<IndexRange> ranges;  // empty: rangesInOrder
        const char* expected;
    } cases[] = {
        {"apart: the later A joins the first, its range after the first's", "ABA", {cell(0), cell(1), cell(2)}, {},
         "2@0: 0+6 12+6|1@1: 6+6|"},
        {"a moved pass's range joins the batch's last where they touch", "ABA", {cell(0), cell(1), cell(2)},
         {{0, 6}, {12, 6}, {6, 6}}, "2@0: 0+12|1@1: 12+6|"},
        {"overlapping the batch it joins is no obstacle", "ABA", {cell(0), cell(1), cell(0)}, {},
         "2@0: 0+6 12+6|1@1: 6+6|"},
        {"the pass in between overlaps", "ABA", {cell(0), cell(1), cell(1)}, {}, "1@0: 0+6|1@1: 6+6|1@2: 12+6|"},
        {"only the last pass in between overlaps", "ABCA", {cell(0), cell(1), cell(2), cell(2)}, {},
         "1@0: 0+6|1@1: 6+6|1@2: 12+6|1@3: 18+6|"},
        {"only the first pass in between overlaps", "ABCA", {cell(0), cell(1), cell(2), cell(1)}, {},
         "1@0: 0+6|1@1: 6+6|1@2: 12+6|1@3: 18+6|"},
        {"rectangles touching at an edge share no pixel", "ABA", {rectAt(0, 0, 10, 10), rectAt(0, 0, 10, 10),
                                                                  rectAt(10, 0, 20, 10)},
         {}, "2@0: 0+6 12+6|1@1: 6+6|"},
        {"a pass moved into a batch in between is compared too", "ABCBA",
         {cell(0), cell(1), cell(2), cell(3), cell(3)}, {}, "1@0: 0+6|2@1: 6+6 18+6|1@2: 12+6|1@4: 24+6|"},
        {"... and when it is apart, both move", "ABCBA", {cell(0), cell(1), cell(2), cell(3), cell(4)}, {},
         "2@0: 0+6 24+6|2@1: 6+6 18+6|1@2: 12+6|"},
        {"a pass that may touch anywhere stays", "ABA", {cell(0), cell(1), kAnywhere}, {},
         "1@0: 0+6|1@1: 6+6|1@2: 12+6|"},
        {"a pass in between that may touch anywhere blocks", "ABA", {cell(0), kAnywhere, cell(2)}, {},
         "1@0: 0+6|1@1: 6+6|1@2: 12+6|"},
        {"a pass in between without triangles blocks", "ABA", {cell(0), cell(1), cell(2)}, {{0, 6}, {6, 0}, {12, 6}},
         "1@0: 0+6|1@1:|1@2: 12+6|"},
        {"a pass without triangles never moves", "ABA", {cell(0), cell(1), cell(2)}, {{0, 6}, {6, 6}, {12, 0}},
         "1@0: 0+6|1@1: 6+6|1@2:|"},
        // The second A cannot pass B, so A has two batches; the third A
        // may pass C, but joining the first A would also pass B and the
        // second A, which it overlaps.
        {"joins the latest batch of its state, not an older one", "ABACA",
         {cell(0), cell(1), cell(1), cell(2), cell(1)}, {}, "1@0: 0+6|1@1: 6+6|2@2: 12+6 24+6|1@3: 18+6|"},
        {"a run of moved passes keeps its order and its ranges join", "ABAA",
         {cell(0), cell(1), cell(2), cell(3)}, {}, "3@0: 0+6 12+12|1@1: 6+6|"},
        {"after a move the last batch still takes its state's next pass", "ABAB",
         {cell(0), cell(1), cell(2), cell(1)}, {}, "2@0: 0+6 12+6|2@1: 6+6 18+6|"},
        {"equal consecutive states share a batch wherever they draw", "AA", {kAnywhere, kAnywhere}, {}, "2@0: 0+12|"},
    };
    BatchPlan plan;  // reused, as from frame to frame
    for (const auto& c : cases) {
        const std::vector<PassState> states = statesOf(c.letters);
        RectFootprints footprints(c.rects);
        planBatches(states, c.ranges.empty() ? rangesInOrder(states.size()) : c.ranges, plan, &footprints);
        EXPECT_EQ(describe(plan), c.expected) << c.what;
    }
}

TEST(PassBatches, APassMayBeDrawnBeforePassesItHides) {
    // Depths: lower is nearer; only passes marked "hides" hide.
    const struct {
        const char* what;
        const char* letters;
        std::vector<ScreenRect> rects;
        std::vector<int> depths;
        std::vector<bool> hides;
        bool nearerFirst;
        const char* expected;
        uint32_t drawnInFront;
    } cases[] = {
        {"joins past a pass it hides", "ABA", {cell(0), cell(1), cell(1)}, {2, 2, 1}, {false, false, true}, false,
         "2@0: 0+6 12+6|1@1: 6+6|", 1},
        {"not past one it overlaps nearer than itself", "ABA", {cell(0), cell(1), cell(1)}, {2, 1, 2},
         {false, false, true}, false, "1@0: 0+6|1@1: 6+6|1@2: 12+6|", 0},
        {"not past one it lies before but does not hide", "ABA", {cell(0), cell(1), cell(1)}, {2, 2, 1},
         {false, false, false}, false, "1@0: 0+6|1@1: 6+6|1@2: 12+6|", 0},
        {"a new batch stays last unless planned nearer first", "ABC", {cell(0), cell(1), cell(0)}, {2, 2, 1},
         {false, false, true}, false, "1@0: 0+6|1@1: 6+6|1@2: 12+6|", 0},
        {"nearer first: it starts before the batch it hides", "ABC", {cell(0), cell(1), cell(0)}, {2, 2, 1},
         {false, false, true}, true, "1@2: 12+6|1@0: 0+6|1@1: 6+6|", 1},
        {"nearer first: only as far back as the earliest it hides", "ABC", {cell(0), cell(1), cell(1)}, {2, 2, 1},
         {false, false, true}, true, "1@0: 0+6|1@2: 12+6|1@1: 6+6|", 1},
        {"nearer first: nothing hidden, nothing moves", "ABC", {cell(0), cell(1), cell(2)}, {2, 2, 1},
         {false, false, true}, true, "1@0: 0+6|1@1: 6+6|1@2: 12+6|", 0},
        {"nearer first: a pass in between that it does not hide blocks", "ABC", {cell(0), cell(0), cell(0)},
         {2, 0, 1}, {false, false, true}, true, "1@0: 0+6|1@1: 6+6|1@2: 12+6|", 0},
        {"nearer first: a pass in between that it hides does not", "ABC", {cell(0), cell(0), cell(0)},
         {2, 3, 1}, {false, false, true}, true, "1@2: 12+6|1@0: 0+6|1@1: 6+6|", 1},
        {"nearer first: joining its state's batch still comes first", "ABCA", {cell(0), cell(1), cell(1), cell(1)},
         {3, 2, 2, 1}, {true, false, false, true}, true, "2@0: 0+6 18+6|1@1: 6+6|1@2: 12+6|", 1},
    };
    BatchPlan plan;
    for (const auto& c : cases) {
        const std::vector<PassState> states = statesOf(c.letters);
        RectFootprints footprints(c.rects, c.depths, c.hides);
        planBatches(states, rangesInOrder(states.size()), plan, &footprints,
                    c.nearerFirst ? kStillPlan : PlanOptions());
        EXPECT_EQ(describe(plan), c.expected) << c.what;
        EXPECT_EQ(plan.drawnInFront, c.drawnInFront) << c.what;
    }
}

TEST(PassBatches, APassLooksBackAtMostLookBackBatchesAndComparesAtMostLookBackPasses) {
    // A, then `between` passes of other states, then A again; every pass
    // in its own cell, so only the look-back limits keep A from joining.
    const auto plan = [](uint32_t between, bool distinctStates) {
        std::vector<PassState> states{state(0)};
        std::vector<ScreenRect> rects{cell(0)};
        for (uint32_t k = 0; k < between; ++k) {
            states.push_back(state(distinctStates ? static_cast<int32_t>(1 + k) : 1));
            rects.push_back(cell(static_cast<int32_t>(1 + k)));
        }
        states.push_back(state(0));
        rects.push_back(cell(static_cast<int32_t>(1 + between)));
        RectFootprints footprints(rects);
        BatchPlan result;
        planBatches(states, rangesInOrder(states.size()), result, &footprints);
        return result;
    };
    const struct {
        uint32_t between;
        bool distinctStates;
        bool joins;
    } cases[] = {
        {kPlanLookBack - 1, true, true},  // the first A is the oldest batch looked at
        {kPlanLookBack, true, false},
        {kPlanLookBack, false, true},  // one batch in between: kPlanLookBack passes compared
        {kPlanLookBack + 1, false, false},
    };
    for (const auto& c : cases) {
        const BatchPlan p = plan(c.between, c.distinctStates);
        const size_t inOrder = c.distinctStates ? c.between + 2 : 3;
        EXPECT_EQ(p.batches.size(), c.joins ? inOrder - 1 : inOrder)
            << c.between << (c.distinctStates ? " distinct states" : " passes of one state");
        EXPECT_EQ(p.batches.front().numPasses, c.joins ? 2u : 1u) << c.between;
    }
}

// The plan without footprints, worked out the obvious way: a batch per run
// of equal states.
std::string inOrderPlan(const std::vector<PassState>& states, const std::vector<IndexRange>& ranges) {
    std::string out;
    size_t i = 0;
    while (i < states.size()) {
        size_t end = i + 1;
        while (end < states.size() && states[end] == states[i]) ++end;
        out += std::to_string(end - i) + "@" + std::to_string(i) + ":";
        IndexRange open{0, 0};
        for (size_t p = i; p < end; ++p) {
            if (ranges[p].count == 0) continue;
            if (open.count > 0 && open.first + open.count == ranges[p].first) {
                open.count += ranges[p].count;
                continue;
            }
            if (open.count > 0) out += " " + std::to_string(open.first) + "+" + std::to_string(open.count);
            open = ranges[p];
        }
        if (open.count > 0) out += " " + std::to_string(open.first) + "+" + std::to_string(open.count);
        out += "|";
        i = end;
    }
    return out;
}

// Random short frames on a small grid, where passes often overlap, checked
// against what any sound plan must hold rather than against one answer.
TEST(PassBatches, RandomFramesNeverSwapTwoPassesThatMayShareAPixel) {
    std::mt19937 random(20240611u);
    const auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    BatchPlan plan;
    int roundsWithAMove = 0;
    int roundsDrawnInFront[3] = {0, 0, 0};
    for (int round = 0; round < 6000; ++round) {
        const uint32_t count = 1 + below(12);
        std::vector<PassState> states;
        std::vector<IndexRange> ranges;
        std::vector<ScreenRect> rects;
        std::vector<int> depths;
        std::vector<bool> hides;
        uint32_t next = 0;
        for (uint32_t i = 0; i < count; ++i) {
            states.push_back(state(static_cast<int32_t>(below(3))));
            depths.push_back(static_cast<int>(below(3)));
            hides.push_back(below(2) == 0);
            // Mostly touching ranges, sometimes a gap or nothing to draw.
            const uint32_t roll = below(10);
            if (roll == 0) {
                ranges.push_back({next, 0});
            } else {
                if (roll == 1) next += 3;
                ranges.push_back({next, 3});
                next += 3;
            }
            if (below(12) == 0) {
                rects.push_back(kAnywhere);
            } else {
                const int32_t x = static_cast<int32_t>(below(4)), y = static_cast<int32_t>(below(4));
                rects.push_back(rectAt(x, y, x + 1 + static_cast<int32_t>(below(2)),
                                       y + 1 + static_cast<int32_t>(below(2))));
            }
        }
        std::string frame;  // to tell a failing case
        for (uint32_t i = 0; i < count; ++i)
            frame += std::string(1, static_cast<char>('A' + states[i].material)) +
                     (ranges[i].count ? "" : "(empty)") +
                     (rects[i].anywhere ? "(anywhere) "
                                        : "[" + std::to_string(rects[i].x0) + "," + std::to_string(rects[i].y0) +
                                              "," + std::to_string(rects[i].x1) + "," + std::to_string(rects[i].y1) +
                                              "] ");

        planBatches(states, ranges, plan);
        ASSERT_EQ(describe(plan), inOrderPlan(states, ranges)) << "without footprints: " << frame;

        const size_t inOrderBatches = plan.batches.size();
        // Rectangles alone; with depths as well; and planned nearer first.
        const int kind = round % 3;
        RectFootprints footprints(rects, kind > 0 ? depths : std::vector<int>(), hides);
        planBatches(states, ranges, plan, &footprints, kind == 2 ? kStillPlan : PlanOptions());
        roundsWithAMove += plan.batches.size() < inOrderBatches ? 1 : 0;
        roundsDrawnInFront[kind] += plan.drawnInFront > 0 ? 1 : 0;
        // The drawing order: batch by batch, each batch's passes in turn.
        std::vector<uint32_t> order;
        std::vector<IndexRange> expectedRanges;
        for (const PassBatch& b : plan.batches) {
            ASSERT_EQ(b.firstRange, expectedRanges.size()) << frame;
            std::vector<uint32_t> passes;
            for (uint32_t p = b.firstPass; passes.size() < b.numPasses; p = plan.nextInBatch[p]) {
                ASSERT_LT(p, count) << frame;
                passes.push_back(p);
            }
            ASSERT_EQ(plan.nextInBatch[passes.back()], UINT32_MAX) << "batch longer than its count: " << frame;
            ASSERT_TRUE(std::is_sorted(passes.begin(), passes.end())) << frame;
            const size_t batchRanges = expectedRanges.size();
            for (uint32_t p : passes) {
                ASSERT_EQ(states[p], b.state) << "pass " << p << ": " << frame;
                order.push_back(p);
                if (ranges[p].count == 0) continue;
                if (expectedRanges.size() > batchRanges &&
                    expectedRanges.back().first + expectedRanges.back().count == ranges[p].first)
                    expectedRanges.back().count += ranges[p].count;
                else
                    expectedRanges.push_back(ranges[p]);
            }
            ASSERT_EQ(b.numRanges, expectedRanges.size() - batchRanges) << frame;
        }
        ASSERT_EQ(plan.ranges.size(), expectedRanges.size()) << frame;
        for (size_t r = 0; r < expectedRanges.size(); ++r) {
            ASSERT_EQ(plan.ranges[r].first, expectedRanges[r].first) << frame;
            ASSERT_EQ(plan.ranges[r].count, expectedRanges[r].count) << frame;
        }
        // Every pass drawn exactly once.
        std::vector<uint32_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted.size(), count) << frame;
        for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(sorted[i], i) << frame;

        std::vector<uint32_t> position(count);
        for (uint32_t k = 0; k < count; ++k) position[order[k]] = k;
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t j = i + 1; j < count; ++j) {
                const bool mayShare =
                    rectsMayOverlap(rects[i], rects[j]) || ranges[i].count == 0 || ranges[j].count == 0;
                // Two passes that may share a pixel swap only when the later
                // one hides the earlier.
                if (mayShare && !(kind > 0 && ranges[i].count > 0 && ranges[j].count > 0 && hides[j] &&
                                  depths[j] < depths[i])) {
                    ASSERT_LT(position[i], position[j]) << "passes " << i << ", " << j << ": " << frame;
                }
            }
        // A last pass that may not move (the frame's last face is handed in
        // so, to leave GL as its last pass does) ends the last batch.
        if (rects.back().anywhere || ranges.back().count == 0) {
            ASSERT_EQ(order.back(), count - 1) << frame;
        }
    }
    // The frames are dense enough to hold moves, and loose enough to allow them.
    EXPECT_GT(roundsWithAMove, 400);
    EXPECT_EQ(roundsDrawnInFront[0], 0);
    EXPECT_GT(roundsDrawnInFront[1], 100);
    EXPECT_GT(roundsDrawnInFront[2], roundsDrawnInFront[1]);
}

}  // namespace
