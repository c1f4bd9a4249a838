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
    FootprintView view;
    FaceSchedule schedule;
    std::vector<uint8_t> culled{0, 0};
    std::vector<Box3> bounds;
    FacePoints points;

    Inputs() {
        view.clip = perspectiveMatrix(90.0, 1.0, 1.0, 100.0);
        view.viewport[2] = 200;
        view.viewport[3] = 200;
        view.shapes = true;
        for (float x : {-1.0f, 0.0f}) {
            const std::array<float, 3> corners[4] = {
                {x, -0.5f, -5}, {x + 1, -0.5f, -5}, {x + 1, 0.5f, -5}, {x, 0.5f, -5}};
            points.offsets.push_back(static_cast<uint32_t>(points.points.size()));
            Box3 box;
            for (const auto& c : corners) {
                points.points.push_back(c);
                box.add(c.data());
            }
            bounds.push_back(box);
        }
        points.offsets.push_back(static_cast<uint32_t>(points.points.size()));
        schedule.entries = {{0, 0, 0, 0}, {1, 0, 0, 0}};
    }
};

void begin(LevelFootprints& f, const Inputs& in) {
    f.begin(in.view, in.schedule, in.culled, in.bounds, in.points);
}

bool sameRect(const ScreenRect& a, const ScreenRect& b) {
    return a.anywhere == b.anywhere && a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

TEST(LevelFootprints, AGenerationLastsWhileNothingChanges) {
    const std::function<void(Inputs&)> changes[] = {
        [](Inputs& in) { in.view.clip.col[0].x *= 1.0001f; },
        [](Inputs& in) { in.view.viewport[2] = 300; },
        [](Inputs& in) { in.view.shapes = false; },
        [](Inputs& in) { in.view.subpixelBits = 8; },
        [](Inputs& in) { in.schedule.entries[0].face = 1; },
        [](Inputs& in) { in.schedule.entries.pop_back(); },
        [](Inputs& in) { in.culled[1] = 1; },
        [](Inputs& in) { in.culled.clear(); },
    };
    for (size_t k = 0; k < std::size(changes); ++k) {
        SCOPED_TRACE(k);
        LevelFootprints footprints;
        Inputs in;
        begin(footprints, in);
        const uint64_t first = footprints.generation();
        const ScreenRect before = footprints.rect(0);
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
        for (uint32_t e = 0; e < 2; ++e) {
            EXPECT_TRUE(sameRect(footprints.rect(e), fresh.rect(e))) << e;
            EXPECT_EQ(footprints.shape(e) == -1, fresh.shape(e) == -1) << e;
        }
    }
}

TEST(LevelFootprints, OtherLevelVectorsOrAClearStartANewGeneration) {
    LevelFootprints footprints;
    Inputs in;
    begin(footprints, in);
    const uint64_t first = footprints.generation();
    const Inputs other = in;  // equal values, other vectors
    begin(footprints, other);
    const uint64_t second = footprints.generation();
    EXPECT_NE(second, first);
    footprints.clear();
    EXPECT_NE(footprints.generation(), second);
    const uint64_t cleared = footprints.generation();
    begin(footprints, other);
    EXPECT_NE(footprints.generation(), cleared);
}

}  // namespace
