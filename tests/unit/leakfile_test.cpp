// The leak file reader: points in order however the lines are spelled; files
// that are not a path (one point, text, a portal file) refused with a line;
// points that are not finite left out and counted; the bound; and the leak
// path the generator writes beside its grid level read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bsp/leakfile.h"
#include "levelgen/gridlevel.h"
#include "levelgen/portalwriter.h"
#include "levelgen/shaderlevel.h"

namespace {

// The size check returns from this helper at once on a mismatch, which keeps the loop from
// indexing past the shorter list. The caller still carries on. Coordinates are compared exactly,
// without a tolerance.
void expectPoints(const LeakFile& f, const std::vector<Vec3>& expected, const std::string& what) {
    ASSERT_EQ(f.points.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        const Vec3& p = f.points[i];
        EXPECT_TRUE(p.x == expected[i].x && p.y == expected[i].y && p.z == expected[i].z) << what << " point " << i;
    }
}

TEST(LeakFile, PointsReadInOrderHoweverTheLinesAreSpelled) {
    // The texts below write the last point as 1e3 0.02 -7. Since the comparison is exact, the
    // reader must round 0.02 to the same float as the literal 2e-2f.
    const std::vector<Vec3> path = {Vec3(0, 0, 24), Vec3(-512.5f, 64, 24), Vec3(1e3f, 2e-2f, -7)};
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"LF", "0 0 24\n-512.5 64 24\n1e3 0.02 -7\n"},
        {"CRLF", "0 0 24\r\n-512.5 64 24\r\n1e3 0.02 -7\r\n"},
        {"trailing blank lines", "0 0 24\n-512.5 64 24\n1e3 0.02 -7\n\n \n\r\n"},
        {"no final line end", "0 0 24\n-512.5 64 24\n1e3 0.02 -7"},
        {"blanks and tabs", "  0\t0 24 \n\n-512.5  64\t24\n\t1e3 0.02 -7\t\n"},
    };
    // Blank lines are neither points nor damage, so every spelling yields the same three points
    // and an empty damage line.
    for (const auto& c : cases) {
        const LeakFile f = readLeakFile(c.text);
        ASSERT_TRUE(f.valid) << c.what << ": " << f.problem;
        expectPoints(f, path, c.what);
        EXPECT_EQ(leakFileSummary(f), "Leak file: 3 points") << c.what;
        EXPECT_EQ(leakFileDamage(f), "") << c.what;
    }
}

TEST(LeakFile, TextThatIsNotAPathIsRefused) {
    const struct {
        const char* what;
        std::string text;
        const char* problem;
    } cases[] = {
        {"nothing", "", "0 finite points, a path needs at least 2"},
        {"blank lines", "\n \r\n", "0 finite points, a path needs at least 2"},
        {"one point", "1 2 3\n", "1 finite points, a path needs at least 2"},
        {"one finite point", "1 2 3\nnan 0 0\n", "1 finite points, a path needs at least 2"},
        {"text", "the level leaked\n", "line 1 is not a point (three numbers)"},
        {"two numbers", "1 2 3\n4 5\n", "line 2 is not a point (three numbers)"},
        {"four numbers", "1 2 3\n4 5 6 7\n", "line 2 is not a point (three numbers)"},
        {"a glued word", "1 2 3\n4 5 6x\n", "line 2 is not a point (three numbers)"},
        {"parentheses", "(1 2 3)\n(4 5 6)\n", "line 1 is not a point (three numbers)"},
        {"a portal file", "PRT1\n2\n0\n0\n", "line 1 is not a point (three numbers)"},
        {"damage after blank lines", "1 2 3\n\n\n4 5 6\nend\n", "line 5 is not a point (three numbers)"},
        {"too large", std::string(kMaxLeakFileBytes + 1, ' '), "33554433 bytes, more than the 33554432 a leak file may have"},
    };
    for (const auto& c : cases) {
        const LeakFile f = readLeakFile(c.text);
        EXPECT_FALSE(f.valid) << c.what;
        // A refused file hands over no points, even when good lines came before the bad one, so a
        // caller cannot draw part of a path.
        EXPECT_TRUE(f.points.empty()) << c.what;
        EXPECT_EQ(f.problem, c.problem) << c.what;
        EXPECT_EQ(leakFileSummary(f), "Leak file not read: " + std::string(c.problem)) << c.what;
        EXPECT_EQ(leakFileDamage(f), "") << c.what;
    }
}

TEST(LeakFile, PointsThatAreNotFiniteOrPastTheBoundAreLeftOut) {
    // -1e39 is an ordinary decimal number but beyond the float range of about 3.4e38, so it counts
    // as not finite along with nan and inf. The points on either side are kept in order.
    LeakFile f = readLeakFile("0 0 0\nnan 1 1\n2 inf 2\n3 3 -1e39\n4 4 4\n");
    ASSERT_TRUE(f.valid) << f.problem;
    expectPoints(f, {Vec3(0, 0, 0), Vec3(4, 4, 4)}, "not finite");
    EXPECT_EQ(f.notFinite, 3);
    EXPECT_EQ(leakFileSummary(f), "Leak file: 2 points");
    EXPECT_EQ(leakFileDamage(f), "Leak file: 3 points with a coordinate that is not a finite number left out");

    std::string text;
    // Two finite points more than the bound, then one nan line. That makes 1000002 * 6 + 8 =
    // 6000020 bytes, well below the size limit, so it is the point bound that takes effect.
    for (size_t i = 0; i < kMaxLeakFilePoints + 2; ++i) text += "1 2 3\n";
    text += "nan 0 0\n";
    f = readLeakFile(text);
    ASSERT_TRUE(f.valid) << f.problem;
    EXPECT_EQ(f.points.size(), kMaxLeakFilePoints);
    // The nan line comes after the bound is reached but is still counted as not finite, not as
    // past the bound. Each dropped line is therefore counted once.
    EXPECT_EQ(f.pastBounds, 2);
    EXPECT_EQ(leakFileDamage(f), "Leak file: 1 points with a coordinate that is not a finite number and 2 points "
                                 "past the reader's 1000000 left out");
}

// From the spawn point to the middle of its room, then up out of the level.
TEST(LeakFile, TheGridLevelsLeakPathReadsBackAsWritten) {
    const std::vector<GeneratedFile> files = shaderLevelCompilerFiles("grid", 2);
    // Stops the test before files[1] is read if the generator returns another number of files.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].path, "maps/grid.lin");
    const LeakFile f = readLeakFile(std::string(files[1].bytes.begin(), files[1].bytes.end()));
    ASSERT_TRUE(f.valid) << f.problem;
    EXPECT_EQ(leakFileDamage(f), "");
    GridLevelParams params;
    // Matches the 2 passed to shaderLevelCompilerFiles, so the expected points are worked out for
    // a level of the same size as the one written.
    params.roomsPerSide = 2;
    const LevelDesc desc = gridLevel(params);
    const int* s = desc.spawnOrigin;
    // One pitch along and half a room further gives the middle of the second room on an axis; the
    // same value serves for x and y.
    const int pitch = gridPitch(params), middle = pitch + params.roomSize / 2;
    // Lies 64 units above the room height plus the margin, which puts the last point outside the
    // level.
    const float top = static_cast<float>(params.roomHeight + desc.params.margin + 64);
    expectPoints(f,
                 {Vec3(float(s[0]), float(s[1]), float(s[2])), Vec3(float(middle), float(middle), float(s[2])),
                  Vec3(float(middle), float(middle), top)},
                 "the grid level's path");
}

}  // namespace
