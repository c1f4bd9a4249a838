// Footprints keep what they worked out, and their generation, only while
// everything an answer depends on is as before; a change anywhere is a new
// generation with answers made afresh.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "bsp/levelfootprints.h"

namespace {

// Two unit squares side by side on the plane z = -5, seen by a camera at the
// origin looking down -z through a 90-degree frustum.
struct Inputs {
    // The constructor builds a consistent set that each test then changes in one respect. The face
    // data is linked by index, so a change to the geometry has to keep points, positions and
    // bounds in step.
    FootprintView view;
    FaceSchedule schedule;
    std::vector<uint8_t> culled{0, 0};
    std::vector<Box3> bounds;
    FacePoints points;

    Inputs() {
        // At a distance of 5 the 90-degree view is 10 units wide, so on the 200-pixel viewport
        // each unit square covers 20 by 20 pixels, well inside the screen.
        view.clip = perspectiveMatrix(90.0, 1.0, 1.0, 100.0);
        view.viewport[2] = 200;
        view.viewport[3] = 200;
        view.shapes = true;
        view.depths = true;
        view.depthBits = 24;
        for (float x : {-1.0f, 0.0f}) {
            const std::array<float, 3> corners[4] = {
                {x, -0.5f, -5}, {x + 1, -0.5f, -5}, {x + 1, 0.5f, -5}, {x, 0.5f, -5}};
            // A face's points run from its own offset up to the next one. The push after the loop
            // closes the last face, giving 0, 4, 8.
            points.offsets.push_back(static_cast<uint32_t>(points.points.size()));
            Box3 box;
            for (const auto& c : corners) {
                points.points.push_back(c);
                box.add(c.data());
            }
            bounds.push_back(box);
            // Corner numbers index the positions of all faces together, so a face's triangles must
            // be shifted by what is already stored. The second face starts at 4 and gets 4, 5, 6
            // and 4, 6, 7; its range starts at corner 6 and counts 6.
            const uint32_t base = static_cast<uint32_t>(points.positions.size());
            points.cornerRanges.push_back({static_cast<uint32_t>(points.corners.size()), 6});
            for (uint32_t corner : {0, 1, 2, 0, 2, 3}) points.corners.push_back(base + corner);
            for (const auto& c : corners) points.positions.push_back(c);
        }
        points.offsets.push_back(static_cast<uint32_t>(points.points.size()));
        schedule.entries = {{0, 0, 0, 0}, {1, 0, 0, 0}};
    }
};

void begin(LevelFootprints& f, const Inputs& in) {
    f.begin(in.view, in.schedule, in.culled, in.bounds, in.points);
}

// Exact equality is wanted: a kept answer, or one worked out again from the same input, should not
// differ even in rounding.
bool sameRect(const ScreenRect& a, const ScreenRect& b) {
    return a.anywhere == b.anywhere && a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

TEST(LevelFootprints, AGenerationLastsWhileNothingChanges) {
    // Each entry alters one input, and each alone must end the generation. Even a matrix value
    // scaled by 1.0001 counts.
    const std::function<void(Inputs&)> changes[] = {
        [](Inputs& in) { in.view.clip.col[0].x *= 1.0001f; },
        [](Inputs& in) { in.view.viewport[2] = 300; },
        [](Inputs& in) { in.view.shapes = false; },
        [](Inputs& in) { in.view.subpixelBits = 8; },
        [](Inputs& in) { in.schedule.entries[0].face = 1; },
        [](Inputs& in) { in.schedule.entries.pop_back(); },
        [](Inputs& in) { in.culled[1] = 1; },
        [](Inputs& in) { in.culled.clear(); },
        [](Inputs& in) { in.view.depths = false; },
        [](Inputs& in) { in.view.depthBits = 16; },
        [](Inputs& in) { in.view.depthRange[0] = 0.5; },
    };
    for (size_t k = 0; k < std::size(changes); ++k) {
        SCOPED_TRACE(k);
        LevelFootprints footprints;
        Inputs in;
        begin(footprints, in);
        const uint64_t first = footprints.generation();
        const ScreenRect before = footprints.rect(0);
        // -1 means no shape. Making sure there is one here means the change below has a kept
        // answer to make stale.
        EXPECT_NE(footprints.shape(0), -1);
        begin(footprints, in);
        EXPECT_EQ(footprints.generation(), first);
        EXPECT_TRUE(sameRect(footprints.rect(0), before));

        // Changed in place: the same vectors, other values.
        changes[k](in);
        begin(footprints, in);
        EXPECT_NE(footprints.generation(), first);
        // Worked out afresh: the same as a new object's answers.
        LevelFootprints fresh;
        begin(fresh, in);
        // Both indexes are asked for even after a change that shortens the schedule or empties the
        // culled list, so the queries have to cope with an index that has no entry. For shapes
        // only their presence is compared, not their number.
        for (uint32_t e = 0; e < 2; ++e) {
            EXPECT_TRUE(sameRect(footprints.rect(e), fresh.rect(e))) << e;
            EXPECT_EQ(footprints.shape(e) == -1, fresh.shape(e) == -1) << e;
            EXPECT_EQ(footprints.inFront(e, 1 - e), fresh.inFront(e, 1 - e)) << e;
        }
    }
}

TEST(LevelFootprints, AFaceIsInFrontOfAnotherOnlyWhollyNearerInAStateThatLetsItHide) {
    // The second square moved back to z = -10 and widened, behind the first.
    const auto behind = [](Inputs& in) {
        // Runs over points 4 to 7. The x range 0 to 1 becomes 0 to 3, which at z = -10 projects to
        // 0 to 0.3, while the first square projects to -0.2 to 0. The two only touch on screen, so
        // the expected answer rests on depth, not on overlap. Positions use the same numbering as
        // points and are moved along with them.
        for (uint32_t p = in.points.offsets[1]; p < in.points.offsets[2]; ++p) {
            in.points.points[p][0] *= 3;
            in.points.points[p][2] = -10;
            in.points.positions[p] = in.points.points[p];
        }
        // Starts from an empty box, since adding to the old one would leave z = -5 inside the
        // bounds.
        in.bounds[1] = Box3();
        for (uint32_t p = in.points.offsets[1]; p < in.points.offsets[2]; ++p)
            in.bounds[1].add(in.points.points[p].data());
    };
    // Apart from the first two rows, each takes the arrangement that gives true and spoils one
    // condition, so the answer must fall back to false. In the damaged data, corner 7 belongs to
    // the second face and names position 99 of only 8, and a count of 9 from corner 6 would end at
    // 15 where there are 12 corners.
    const struct {
        const char* what;
        std::function<void(Inputs&)> change;
        bool firstInFront;
    } cases[] = {
        {"side by side at one depth", [](Inputs&) {}, false},
        {"one behind the other", behind, true},
        {"not in a state that lets it hide", [&](Inputs& in) { behind(in); in.view.depths = false; }, false},
        {"a depth buffer too coarse", [&](Inputs& in) { behind(in); in.view.depthBits = 8; }, false},
        {"the nearer culled", [&](Inputs& in) { behind(in); in.culled[0] = 1; }, false},
        {"the farther culled", [&](Inputs& in) { behind(in); in.culled[1] = 1; }, false},
        {"no triangles known", [&](Inputs& in) { behind(in); in.points.cornerRanges.clear(); }, false},
        {"a corner beyond the far plane", [&](Inputs& in) { behind(in); in.points.positions[4][2] = -200; }, false},
        {"a corner naming no position", [&](Inputs& in) { behind(in); in.points.corners[7] = 99; }, false},
        {"triangles beyond the corners", [&](Inputs& in) { behind(in); in.points.cornerRanges[1].count = 9; },
         false},
        {"outside the schedule", [&](Inputs& in) { behind(in); in.schedule.entries.pop_back(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Inputs in;
        c.change(in);
        LevelFootprints footprints;
        begin(footprints, in);
        EXPECT_EQ(footprints.inFront(0, 1), c.firstInFront);
        // No row puts the second face in front, and a face is never in front of itself.
        EXPECT_FALSE(footprints.inFront(1, 0));
        EXPECT_FALSE(footprints.inFront(0, 0));
    }
}

TEST(LevelFootprints, OtherLevelVectorsOrAClearStartANewGeneration) {
    LevelFootprints footprints;
    Inputs in;
    begin(footprints, in);
    const uint64_t first = footprints.generation();
    const Inputs other = in;  // equal values, other vectors
    // Equal contents are not enough to keep a generation: the copy's vectors are different
    // objects, so the kept answers are dropped.
    begin(footprints, other);
    const uint64_t second = footprints.generation();
    EXPECT_NE(second, first);
    footprints.clear();
    // The number changes as soon as clear() is called, without waiting for the next begin().
    EXPECT_NE(footprints.generation(), second);
    const uint64_t cleared = footprints.generation();
    // The same inputs as before the clear still start another generation, so one noted while the
    // object was empty does not match afterwards.
    begin(footprints, other);
    EXPECT_NE(footprints.generation(), cleared);
}

}  // namespace
