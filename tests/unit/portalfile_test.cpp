// The portal file reader: a well-formed file read whole however its lines
// and blanks are spelled; each kind of damaged line left out alone, under
// its own count, without shifting the lines after it and without an
// allocation sized by what it claims; counts that lie; files refused; the
// bounds; and the grid level's file, as the generator writes it, read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bsp/portalfile.h"
#include "levelgen/gridlevel.h"
#include "levelgen/portalwriter.h"
#include "levelgen/shaderlevel.h"

// The largest single allocation while `tracking`.
namespace {
// Raised only by readTracked around the read itself, so what the tests and gtest allocate for
// themselves is not measured.
bool tracking = false;
// A maximum, not a sum: a reader that makes many small allocations passes, one that reserves a
// claimed size does not. The value stays until the next readTracked call, so a test reads it after
// the call returns.
size_t largestAllocation = 0;
}  // namespace

// Not inlined, like the deletes below: GCC takes a free() it sees, through
// inlining, applied to a pointer from new for a mismatch.
__attribute__((noinline)) void* operator new(size_t size) {
    // The standard containers and strings come through here with their default allocator, and so
    // does the default operator new[], which calls this one.
    if (tracking && size > largestAllocation) largestAllocation = size;
    // malloc(0) may return null, but operator new has to return a pointer even for size 0, so one
    // byte is asked for instead.
    void* p = std::malloc(size ? size : 1);
    // This form of new may not return null, and nothing here throws std::bad_alloc; running out of
    // memory ends the test program.
    if (!p) std::abort();
    return p;
}

// The memory came from malloc in the operator new above, so it has to go back through free; the
// two must be replaced together.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }

// The sized form, which the compiler may call when it knows the object's size. free needs no size,
// so both forms do the same.
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// The caller has built the text before this is entered, so the peak left in largestAllocation is
// the reader's own. Resetting it first keeps one case's peak from failing the next.
PortalFile readTracked(const std::string& text) {
    largestAllocation = 0;
    tracking = true;
    PortalFile file = readPortalFile(text);
    tracking = false;
    return file;
}

// Joins the magic and the three counts, one a line: header(2, 1, 1) is "PRT1\n2\n1\n1\n". Nothing
// checks the counts against the lines that follow, which lets a test declare false ones.
std::string header(int64_t clusters, int64_t portals, int64_t faces) {
    return "PRT1\n" + std::to_string(clusters) + "\n" + std::to_string(portals) + "\n" + std::to_string(faces) + "\n";
}

// `from` must not be empty: an empty string is found at every position, and the loop would not
// end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on after the inserted text. Turning "\n" into "\r\n" would otherwise find
    // the newline just written again and never finish.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Each point starts with a blank, so the result can follow a line's numbers directly: "3 0 1" +
// points(3) is "3 0 1 (0 0 0) (1 0 0) (2 0 0)". The points lie on one line, which the reader is
// expected to accept.
std::string points(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += " (" + std::to_string(i) + " 0 0)";
    return text;
}

// Returns void because gtest's ASSERT macros need it. A failed ASSERT leaves this helper alone;
// the test that called it goes on.
void expectPoints(const PortalFile& f, int32_t first, int32_t count, const std::vector<Vec3>& expected,
                  const std::string& what) {
    // This and the next check guard the indexing in the loop, of `expected` and of f.points. A
    // negative count becomes a huge size_t and fails here.
    ASSERT_EQ(static_cast<size_t>(count), expected.size()) << what;
    ASSERT_LE(static_cast<size_t>(first + count), f.points.size()) << what;
    for (int32_t i = 0; i < count; ++i) {
        const Vec3& p = f.points[static_cast<size_t>(first + i)];
        // Compared exactly, with no tolerance: the reader has to reach the same float as the
        // compiler does for a literal such as -1e-3f.
        EXPECT_TRUE(p.x == expected[i].x && p.y == expected[i].y && p.z == expected[i].z) << what << " point " << i;
    }
}

// A newline at the very end fails too, so whoever prints the message adds the line end.
void expectOneLine(const std::string& line) {
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

// The hint as a word, as the number 1, not as 0, and left out; faces of both
// sizes; numbers as C writes them.
const std::string kWellFormed = header(3, 4, 2) +
                                "4 0 1 (0 0 0) (0 64 0) (0 64 64) (0 0 64)\n"
                                "3 1 2 hint (1.5 -2 3) (4 5 6) (7 8 9e1)\n"
                                "3 2 0 1 (1 1 1) (2 2 2) (3 3 3)\n"
                                "3 2 1 0 (-0.25 0 0) (0 -1e-3 0) (0 0 1024)\n"
                                "3 0 (0 0 0) (1 0 0) (0 1 0)\n"
                                "4 2 (8 8 8) (9 8 8) (9 9 8) (8 9 8)\n";

TEST(PortalFile, AWellFormedFileReadsWhole) {
    const PortalFile f = readPortalFile(kWellFormed);
    ASSERT_TRUE(f.valid);
    EXPECT_EQ(f.problem, "");
    EXPECT_EQ(f.clusterCount, 3);
    EXPECT_EQ(portalFileSummary(f), "Portal file: 4 portals, 3 clusters");
    EXPECT_EQ(portalFileDamage(f), "");
    // An ASSERT, since the loop below indexes four portals and the face checks index two faces.
    ASSERT_EQ(f.portals.size(), 4u);
    ASSERT_EQ(f.faces.size(), 2u);
    // The portals have 4 + 3 + 3 + 3 points and the faces 3 + 4, which makes 20 in the one array
    // that both kinds share.
    EXPECT_EQ(f.points.size(), 20u);
    // In the order of the file's lines, which the reader has to keep.
    const struct {
        int32_t c0, c1;
        bool hint;
        std::vector<Vec3> points;
    } portals[] = {
        {0, 1, false, {Vec3(0, 0, 0), Vec3(0, 64, 0), Vec3(0, 64, 64), Vec3(0, 0, 64)}},
        {1, 2, true, {Vec3(1.5f, -2, 3), Vec3(4, 5, 6), Vec3(7, 8, 90)}},
        {2, 0, true, {Vec3(1, 1, 1), Vec3(2, 2, 2), Vec3(3, 3, 3)}},
        {2, 1, false, {Vec3(-0.25f, 0, 0), Vec3(0, -1e-3f, 0), Vec3(0, 0, 1024)}},
    };
    for (size_t i = 0; i < 4; ++i) {
        const Portal& p = f.portals[i];
        const std::string what = "portal " + std::to_string(i);
        EXPECT_EQ(p.clusters[0], portals[i].c0) << what;
        EXPECT_EQ(p.clusters[1], portals[i].c1) << what;
        EXPECT_EQ(p.hint, portals[i].hint) << what;
        expectPoints(f, p.firstPoint, p.numPoints, portals[i].points, what);
    }
    EXPECT_EQ(f.faces[0].cluster, 0);
    expectPoints(f, f.faces[0].firstPoint, f.faces[0].numPoints, {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)},
                 "face 0");
    EXPECT_EQ(f.faces[1].cluster, 2);
    expectPoints(f, f.faces[1].firstPoint, f.faces[1].numPoints,
                 {Vec3(8, 8, 8), Vec3(9, 8, 8), Vec3(9, 9, 8), Vec3(8, 9, 8)}, "face 1");
}

// Line ends, blanks and the spacing of the points do not change what is read.
TEST(PortalFile, SpellingsOfTheSameFileReadAlike) {
    // Comparing the written-out text covers a whole file in one check. A misreading common to all
    // spellings would pass here; the test above pins the values themselves.
    const std::string expected = portalFileText(readPortalFile(kWellFormed));
    // Replacements of "\n" reach the header as well, so the CRLF and blank-line cases also cover
    // the magic and the three counts.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"CRLF line ends", replaceAll(kWellFormed, "\n", "\r\n")},
        {"trailing blank lines", kWellFormed + "\n\n  \r\n\t\n"},
        {"no final line end", kWellFormed.substr(0, kWellFormed.size() - 1)},
        {"blank lines between", replaceAll(kWellFormed, "\n", "\n \n")},
        {"blanks inside the parentheses", replaceAll(replaceAll(kWellFormed, "(", "( "), ")", " )")},
        {"no blanks between points", replaceAll(kWellFormed, ") (", ")(")},
        {"tabs", replaceAll(kWellFormed, " ", "\t")},
        {"blanks around the header", replaceAll(kWellFormed, "PRT1\n3\n", "PRT1 \n  3\t\n")},
    };
    for (const auto& c : cases) {
        const PortalFile f = readPortalFile(c.text);
        ASSERT_TRUE(f.valid) << c.what << ": " << f.problem;
        // Blank lines must not be counted as unreadable ones, or this line would not be empty.
        EXPECT_EQ(portalFileDamage(f), "") << c.what;
        EXPECT_EQ(portalFileText(f), expected) << c.what;
    }
}

// Which of the header's counts a damaged line belongs to. A line too garbled to tell, or at odds
// with its own point count, belongs to neither.
enum class Shape { Portal, Face, Neither };

// One damaged line before a good portal and a good face: the line alone is
// left out, under its count, and the damage line says why.
TEST(PortalFile, DamagedLinesAreLeftOutUnderTheirReason) {
    using Count = int64_t PortalFileSkips::*;
    // This line really holds its 100000 points, more than a megabyte of text, so the allocation
    // check below also fails a reader that copies the line or collects its points before refusing
    // it.
    const std::string hundredThousand = "100000 0 1" + points(100000);
    // `count` is the one counter the line must raise, and `says` a part of the damage line. Limits
    // are tried right at their edge: 65 points where 64 are allowed, and cluster 2 where the 2
    // declared are 0 and 1.
    const struct {
        const char* what;
        std::string line;
        Shape shape;
        Count count;
        const char* says;
    } cases[] = {
        {"a portal of 0 points", "0 0 1", Shape::Portal, &PortalFileSkips::fewPoints, "1 with fewer than 3 points"},
        {"a portal of 2 points", "2 0 1 (0 0 0) (1 1 1)", Shape::Portal, &PortalFileSkips::fewPoints, "fewer than 3"},
        {"a negative point count", "-3 0 1", Shape::Portal, &PortalFileSkips::fewPoints, "fewer than 3"},
        {"a face of 1 point", "1 0 (0 0 0)", Shape::Face, &PortalFileSkips::fewPoints, "fewer than 3"},
        {"a portal of 100000 points", hundredThousand, Shape::Portal, &PortalFileSkips::manyPoints,
         "1 with more than 64 points"},
        {"a portal of 65 points", "65 0 1" + points(65), Shape::Portal, &PortalFileSkips::manyPoints, "more than 64"},
        {"cluster -1", "3 -1 1" + points(3), Shape::Portal, &PortalFileSkips::cluster,
         "1 naming a cluster outside the 2 declared"},
        {"cluster = the count", "3 0 2" + points(3), Shape::Portal, &PortalFileSkips::cluster, "outside the 2"},
        {"a face's cluster", "3 7" + points(3), Shape::Face, &PortalFileSkips::cluster, "outside the 2"},
        {"NaN", "3 0 1 (0 0 0) (nan 0 0) (0 1 0)", Shape::Portal, &PortalFileSkips::notFinite,
         "1 with a coordinate that is not a finite number"},
        {"infinity", "3 0 1 (0 0 0) (0 -inf 0) (0 1 0)", Shape::Portal, &PortalFileSkips::notFinite, "not a finite"},
        {"beyond a float", "3 1 (0 0 1e39) (0 0 0) (0 1 0)", Shape::Face, &PortalFileSkips::notFinite,
         "not a finite"},
        {"words for numbers", "3 0 1 (a b c) (0 0 0) (0 1 0)", Shape::Neither, &PortalFileSkips::unreadable,
         "1 lines neither a portal nor a solid face"},
        {"says 4 points, has 3", "4 0 1" + points(3), Shape::Neither, &PortalFileSkips::unreadable, "neither"},
        {"says 3 points, has 4", "3 0 1" + points(4), Shape::Neither, &PortalFileSkips::unreadable, "neither"},
        {"a hint flag of 2", "3 0 1 2" + points(3), Shape::Neither, &PortalFileSkips::unreadable, "neither"},
        {"a hint on a face", "3 0 hint" + points(3), Shape::Neither, &PortalFileSkips::unreadable, "neither"},
        {"points without parentheses", "3 0 1 0 0 0 1 0 0 0 1 0", Shape::Neither, &PortalFileSkips::unreadable,
         "neither"},
        {"a point of two numbers", "3 0 1 (0 0) (1 0 0) (0 1 0)", Shape::Neither, &PortalFileSkips::unreadable,
         "neither"},
        {"a point never closed", "3 0 1 (0 0 0) (1 0 0) (0 1 0", Shape::Neither, &PortalFileSkips::unreadable,
         "neither"},
        {"a number glued to a word", "3 0 1 (0 0 0) (1x 0 0) (0 1 0)", Shape::Neither, &PortalFileSkips::unreadable,
         "neither"},
        {"stray text", "leak", Shape::Neither, &PortalFileSkips::unreadable, "neither"},
    };
    // The loop below expects 0 from each of these but the case's own; a counter not listed here
    // would go unchecked. No case raises pastBounds.
    const Count all[] = {&PortalFileSkips::unreadable, &PortalFileSkips::fewPoints, &PortalFileSkips::manyPoints,
                         &PortalFileSkips::cluster,    &PortalFileSkips::notFinite, &PortalFileSkips::pastBounds};
    for (const auto& c : cases) {
        // The header declares the damaged line too, if it has a kind: a damaged portal gives 2
        // portals and 1 face, stray text 1 and 1. The declared counts are thus true in every case.
        const int portals = 1 + (c.shape == Shape::Portal), faces = 1 + (c.shape == Shape::Face);
        const std::string text =
            header(2, portals, faces) + c.line + "\n3 0 1 (5 5 5) (6 6 6) (7 7 7)\n3 1 (0 0 0) (0 0 1) (0 1 0)\n";
        const PortalFile f = readTracked(text);
        ASSERT_TRUE(f.valid) << c.what;
        // Even at one byte a point, room for 100000 points would be far past this.
        EXPECT_LT(largestAllocation, size_t(4096)) << c.what;
        ASSERT_EQ(f.portals.size(), 1u) << c.what;
        ASSERT_EQ(f.faces.size(), 1u) << c.what;
        // These coordinates occur in no damaged line, so a reader that lost its place, or a
        // firstPoint shifted by the line left out, shows up here.
        expectPoints(f, f.portals[0].firstPoint, f.portals[0].numPoints, {Vec3(5, 5, 5), Vec3(6, 6, 6), Vec3(7, 7, 7)},
                     c.what);
        EXPECT_EQ(f.faces[0].cluster, 1) << c.what;
        for (Count count : all) EXPECT_EQ(f.skipped.*count, count == c.count ? 1 : 0) << c.what;
        // Counts the lines seen, kept or not: 2 for a damaged portal, although f.portals holds 1.
        EXPECT_EQ(f.portalLines, portals) << c.what;
        EXPECT_EQ(f.faceLines, faces) << c.what;
        EXPECT_EQ(portalFileSummary(f), "Portal file: 1 portals, 2 clusters") << c.what;
        const std::string damage = portalFileDamage(f);
        expectOneLine(damage);
        EXPECT_NE(damage.find(c.says), std::string::npos) << c.what << ": " << damage;
        // The header is compared with the lines seen, not with those kept; a line left out must
        // not be reported a second time as missing.
        EXPECT_EQ(damage.find("declares"), std::string::npos) << c.what << ": " << damage;
    }
}

// The lines there are are read, whatever the header claims; a claim of two
// billion allocates nothing for it.
TEST(PortalFile, CountsThatLieReadWhatIsThere) {
    const std::string body = "3 0 1" + points(3) + "\n3 1" + points(3) + "\n";
    // A count that is right goes unmentioned, and two wrong ones are joined by "; ".
    const struct {
        int64_t portals, faces;
        const char* says;
    } cases[] = {
        {3, 1, "Portal file: the header declares 3 portals, the file has 1"},
        {0, 1, "Portal file: the header declares 0 portals, the file has 1"},
        {1, 5, "Portal file: the header declares 5 solid faces, the file has 1"},
        {2147483647, 2147483647,
         "Portal file: the header declares 2147483647 portals, the file has 1; the header declares 2147483647 solid "
         "faces, the file has 1"},
    };
    for (const auto& c : cases) {
        // The cluster count is as large as a signed 32-bit number can be. No lines exist to hold
        // it against, so the damage line says nothing of it.
        const PortalFile f = readTracked(header(2147483647, c.portals, c.faces) + body);
        ASSERT_TRUE(f.valid) << c.says;
        EXPECT_LT(largestAllocation, size_t(4096)) << c.says;
        EXPECT_EQ(f.portals.size(), 1u) << c.says;
        EXPECT_EQ(f.faces.size(), 1u) << c.says;
        EXPECT_EQ(portalFileDamage(f), c.says);
    }
}

TEST(PortalFile, FilesWithoutAHeaderAreRefused) {
    // A good header followed by blanks, 11 bytes past the bound, so that size is the sole reason
    // to refuse it.
    const std::string tooLarge = header(1, 0, 0) + std::string(kMaxPortalFileBytes, ' ');
    // Line numbers in the problems start at 1 with the magic's line. 4294967296 is 2^32, which cut
    // to 32 bits would pass as a count of 0.
    const struct {
        const char* what;
        std::string text;
        const char* problem;
    } cases[] = {
        {"nothing", "", "its first line is not PRT1"},
        {"another magic", "PRT2\n1\n0\n0\n", "its first line is not PRT1"},
        {"a blank line first", "\n" + header(1, 0, 0), "its first line is not PRT1"},
        {"a leak file", "0 0 0\n1 1 1\n", "its first line is not PRT1"},
        {"no counts", "PRT1\n", "the text ends before its cluster count"},
        {"no face count", "PRT1\n4\n0\n\n", "the text ends before its solid face count"},
        {"a negative count", "PRT1\n-1\n0\n0\n", "line 2 holds no cluster count"},
        {"two numbers", "PRT1\n4\n2 3\n0\n", "line 3 holds no portal count"},
        {"a word", "PRT1\n4\nmany\n0\n", "line 3 holds no portal count"},
        {"past 32 bits", "PRT1\n4\n0\n4294967296\n", "line 4 holds no solid face count"},
        {"too large", tooLarge, "bytes, more than the 67108864 a portal file may have"},
    };
    for (const auto& c : cases) {
        const PortalFile f = readPortalFile(c.text);
        EXPECT_FALSE(f.valid) << c.what;
        EXPECT_TRUE(f.points.empty() && f.portals.empty() && f.faces.empty()) << c.what;
        // rfind with position 0 tries the start of the string alone, which makes this a test for a
        // prefix.
        EXPECT_EQ(portalFileSummary(f).rfind("Portal file not read: ", 0), 0u) << c.what;
        EXPECT_NE(f.problem.find(c.problem), std::string::npos) << c.what << ": " << f.problem;
        expectOneLine(portalFileSummary(f));
        // The summary already carries the reason; damage is for files that were read.
        EXPECT_EQ(portalFileDamage(f), "") << c.what;
    }
}

// Past kMaxPortalFilePortals portals, or kMaxPortalFilePoints points, lines
// are counted, not kept.
TEST(PortalFile, BoundsKeepTheFirstLinesAndCountTheRest) {
    // Both sides name cluster 0, the only one the header declares, and the reader is expected to
    // take that.
    const std::string portal = "3 0 0 (0 0 0) (1 0 0) (0 1 0)\n";
    // Two portals too many: 262144 are kept out of 262146. Those use 3 x 262144 = 786432 points,
    // which must stay within kMaxPortalFilePoints for the portal bound to be the one reached.
    std::string text = header(1, kMaxPortalFilePortals + 2, 0);
    for (int32_t i = 0; i < kMaxPortalFilePortals + 2; ++i) text += portal;
    PortalFile f = readPortalFile(text);
    ASSERT_TRUE(f.valid);
    EXPECT_EQ(f.portals.size(), size_t(kMaxPortalFilePortals));
    EXPECT_EQ(f.skipped.pastBounds, 2);
    EXPECT_EQ(portalFileDamage(f), "Portal file: 2 of 262146 portals and 0 of 0 solid faces left out (2 past the "
                                   "reader's bounds)");

    // Faces fill the points exactly; the next portal would pass them.
    const int32_t faces = kMaxPortalFilePoints / kMaxPortalPoints;
    // Each face has the most points a line may have, so few lines are needed. The exact fill
    // relies on kMaxPortalFilePoints being a multiple of kMaxPortalPoints.
    const std::string face = std::to_string(kMaxPortalPoints) + " 0" + points(kMaxPortalPoints) + "\n";
    text = header(1, 1, faces);
    for (int32_t i = 0; i < faces; ++i) text += face;
    text += portal;
    f = readPortalFile(text);
    ASSERT_TRUE(f.valid);
    EXPECT_EQ(f.faces.size(), size_t(faces));
    EXPECT_EQ(f.points.size(), size_t(kMaxPortalFilePoints));
    // No portal has been kept yet, so it is the shared points that run out here, not the number of
    // portals.
    EXPECT_TRUE(f.portals.empty());
    EXPECT_EQ(f.skipped.pastBounds, 1);
}

// The generator's portal file of a grid level: read back whole, as it was
// made, with a portal at each end of every corridor joining it to a room.
TEST(PortalFile, TheGridLevelsFileReadsBackAsWritten) {
    const std::vector<GeneratedFile> files = shaderLevelCompilerFiles("grid", 2);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, "maps/grid.prt");
    // Built from the range of bytes, so the length comes from the file and no terminating zero is
    // needed.
    const PortalFile f = readPortalFile(std::string(files[0].bytes.begin(), files[0].bytes.end()));
    ASSERT_TRUE(f.valid) << f.problem;
    EXPECT_EQ(portalFileDamage(f), "");
    // Four rooms and four corridors, each corridor between two rooms.
    EXPECT_EQ(portalFileSummary(f), "Portal file: 8 portals, 8 clusters");
    // Portal ends counted for each cluster: rooms are 0 to 3, corridors 4 to 7.
    std::vector<int> portalsOf(8, 0);
    for (const Portal& p : f.portals) {
        EXPECT_FALSE(p.hint);
        // Comparing the two tests with != is an exclusive or: exactly one side has to be a room.
        // Two rooms or two corridors fail.
        EXPECT_NE(p.clusters[0] < 4, p.clusters[1] < 4) << "a portal joins a room and a corridor";
        ++portalsOf[static_cast<size_t>(p.clusters[0])];
        ++portalsOf[static_cast<size_t>(p.clusters[1])];
    }
    // The four rooms form a ring, so each has two corridors, and each corridor has two ends: 8
    // clusters x 2 = 16 ends, from 8 portals with two sides.
    for (size_t c = 0; c < 8; ++c) EXPECT_EQ(portalsOf[c], 2) << "cluster " << c;
    EXPECT_FALSE(f.faces.empty());
    // What was made is what is read.
    GridLevelParams params;
    // Has to match the 2 given to shaderLevelCompilerFiles above, or two different levels are
    // compared.
    params.roomsPerSide = 2;
    const PortalFile made = levelPortalFile(gridLevel(params));
    EXPECT_EQ(portalFileText(f), portalFileText(made));
    EXPECT_EQ(f.points.size(), made.points.size());
}

}  // namespace
