// Batching a frame's passes into draw calls: equal consecutive states share
// a batch, index ranges join only where they touch, and nothing is moved,
// dropped or drawn twice.
#include <gtest/gtest.h>

#include <string>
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

}  // namespace
