// The compiler's files beside a level: found by the level's name, their
// lines printed (nothing when they are not there), and the outlines that
// draw them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bsp/compilerfiles.h"
#include "scratchworkingdir.h"

namespace {

// A triangle and a four-sided portal, so the second outline starts at a place that depends on the
// first one's size. Only the second carries the word "hint", which must change its colour.
const char* const kPortals =
    "PRT1\n2\n2\n0\n"
    "3 0 1 (0 0 0) (0 10 0) (0 10 10)\n"
    "4 0 1 hint (5 0 0) (5 10 0) (5 10 10) (5 0 10)\n";
// A portal naming a cluster the file does not have.
const char* const kDamagedPortals =
    "PRT1\n2\n2\n0\n"
    "3 0 1 (0 0 0) (0 10 0) (0 10 10)\n"
    "3 0 7 (0 0 0) (1 1 1) (2 2 2)\n";
const char* const kLeak = "0 0 0\n10 0 0\n10 0 500\n";

// The path needs a folder part, which is made first. The stream is a temporary that closes at the
// end of its statement, so the whole text is on disk on return.
void write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The summary has its line in every case; the damage line appears only when there is damage to
// tell.
std::string linesOf(const std::string& summary, const std::string& damage) {
    return summary + "\n" + (damage.empty() ? "" : damage + "\n");
}

TEST(CompilerFiles, NamedAfterTheLevel) {
    // Only the ending of the file name is replaced: the dot in "dir.v2/level" belongs to the
    // folder, so ".prt" is added, and "c.d.bsp" loses just its last part.
    const struct {
        const char* level;
        const char* prt;
    } cases[] = {
        {"maps/q3dm1.bsp", "maps/q3dm1.prt"},
        {"maps/Q3DM1.BSP", "maps/Q3DM1.prt"},
        {"level.bsp", "level.prt"},
        {"dir.v2/level", "dir.v2/level.prt"},
        {"a.b/c.d.bsp", "a.b/c.d.prt"},
    };
    for (const auto& c : cases) EXPECT_EQ(besideLevel(c.level, ".prt"), c.prt) << c.level;
}

TEST(CompilerFiles, EachFileBesideTheLevelGivesItsLinesAndNoneGivesNothing) {
    ScratchWorkingDir dir("trv-compiler");
    // The steps below call remove_all on the relative path "maps", so the test must stop here if
    // the scratch folder was not made, before it deletes a folder of that name somewhere else.
    ASSERT_TRUE(dir.made());
    const std::string level = "maps/x.bsp";
    const auto read = [&](CompilerFiles& files) {
        std::ostringstream log;
        files = readCompilerFiles(level, log);
        return log.str();
    };
    CompilerFiles files;
    EXPECT_EQ(read(files), "");
    EXPECT_FALSE(files.portalsFound);
    EXPECT_FALSE(files.leakFound);

    // Found and valid are separate answers. A damaged portal file stays valid with the portals
    // that could be read, while a refused one is found but not valid.
    const struct {
        const char* what;
        const char* prt;  // null: none
        const char* lin;
        bool portalsValid, leakValid;
    } cases[] = {
        {"both sound", kPortals, kLeak, true, true},
        {"a damaged portal file", kDamagedPortals, nullptr, true, false},
        {"refused files", "PRT2\n", "0 0 0\n", false, false},
        {"the leak alone", nullptr, kLeak, false, true},
    };
    for (const auto& c : cases) {
        // Clears the files of the row before; "the leak alone" would otherwise still find a portal
        // file.
        std::filesystem::remove_all("maps");
        if (c.prt) write("maps/x.prt", c.prt);
        if (c.lin) write("maps/x.lin", c.lin);
        // Built from the same text by the same summary functions, portals first and then the leak.
        // This checks which lines are printed and in what order, not their wording.
        std::string expected;
        if (c.prt) {
            // This `read` hides the lambda of the same name, only until the block ends.
            const PortalFile read = readPortalFile(c.prt);
            expected += linesOf(portalFileSummary(read), portalFileDamage(read));
        }
        if (c.lin) {
            const LeakFile read = readLeakFile(c.lin);
            expected += linesOf(leakFileSummary(read), leakFileDamage(read));
        }
        const std::string printed = read(files);
        EXPECT_EQ(printed, expected) << c.what;
        // Comparing pointers picks out the one row that uses this text. Its second portal names
        // cluster 7 where only 0 and 1 exist, so one portal is left; rfind from position 0 tests
        // how the output begins.
        if (c.prt == kDamagedPortals) {
            EXPECT_EQ(printed.rfind("Portal file: 1 portals, 2 clusters\nPortal file: ", 0), 0u) << printed;
        }
        EXPECT_EQ(files.portalsFound, c.prt != nullptr) << c.what;
        EXPECT_EQ(files.leakFound, c.lin != nullptr) << c.what;
        EXPECT_EQ(files.portals.valid, c.portalsValid) << c.what;
        EXPECT_EQ(files.leak.valid, c.leakValid) << c.what;
    }

    // Not a file: a line saying so, and the viewer carries on without it.
    std::filesystem::remove_all("maps");
    std::filesystem::create_directories("maps/x.prt");
    EXPECT_EQ(read(files), "Portal file not read: maps/x.prt: not a regular file\n");
    EXPECT_TRUE(files.portalsFound);
    EXPECT_FALSE(files.portals.valid);
}

TEST(CompilerFiles, OutlinesCloseEachPortalAndFollowTheLeak) {
    const PortalFile portals = readPortalFile(kPortals);
    ASSERT_TRUE(portals.valid);
    const std::vector<OutlineVertex> lines = portalOutlines(portals);
    // A portal of n points has n edges and each edge has two vertices: 6 for the triangle and 8
    // for the other.
    ASSERT_EQ(lines.size(), 2u * (3 + 4));
    // Edge k of a portal runs from its point k to point k + 1, the last back
    // to the first.
    EXPECT_EQ(lines[4].at.y, 10.0f);
    // Vertices 4 and 5 are the triangle's last edge, from (0 10 10) back to (0 0 0).
    EXPECT_EQ(lines[5].at.y, 0.0f);
    EXPECT_EQ(lines[5].at.z, 0.0f);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].colour, i < 6 ? kPortalColour : kHintPortalColour) << i;
    // The second portal starts at vertex 6, so 12 and 13 are its fourth edge, from (5 0 10) back
    // to (5 0 0).
    EXPECT_EQ(lines[12].at.z, 10.0f);
    EXPECT_EQ(lines[12].at.y, 0.0f);
    EXPECT_EQ(lines[13].at.x, 5.0f);
    EXPECT_EQ(lines[13].at.z, 0.0f);

    const std::vector<OutlineVertex> path = leakPath(readLeakFile(kLeak));
    // One vertex for each point, not a pair for each edge as with portals.
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[2].at.z, 500.0f);
    for (const OutlineVertex& v : path) EXPECT_EQ(v.colour, kLeakColour);

    EXPECT_TRUE(portalOutlines(readPortalFile("PRT2\n")).empty());
    EXPECT_TRUE(leakPath(readLeakFile("1 2 3\n")).empty());
}

}  // namespace
