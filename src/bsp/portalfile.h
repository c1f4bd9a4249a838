// The portal file a level compiler writes beside a level (maps/NAME.prt):
// the openings between the level's clusters and the solid faces that bound
// them, read from its text into plain arrays, without GL. It shows how the
// compiler cut the level up for visibility; drawing it is the caller's
// business, and so is finding and reading the file.
//
// The text, a line each:
//   PRT1
//   clusters
//   portals
//   solid faces
//   N C1 C2 [hint] (x y z) (x y z) ...   per portal: N points, the two clusters it joins
//   N C (x y z) ...                      per solid face: N points, the cluster it bounds
// The word "hint" marks a portal the designer placed with a hint brush; some
// compilers write a number there instead, 1 for a hint and 0 for none.
// Blank lines are skipped, line ends may be CRLF, and the points may be
// written "(x y z)" or "( x y z )".
//
// Nothing in the file is trusted:
//  - the file is refused (valid false, every array empty, `problem` says
//    why) when it is larger than kMaxPortalFileBytes, its first line is not
//    PRT1, or one of the three counts is missing, negative or not a number;
//  - a portal and a solid face are told apart by their shape (two clusters
//    or one), not by the counts, so counts that lie do not shift one kind
//    into the other: the reader takes the lines there are, and the damage
//    line says when they differ from the counts;
//  - a line is left out, and counted once under one reason (PortalFileSkips),
//    when it is neither a portal nor a face (unreadable: words where numbers
//    belong, a point that is not "(x y z)", more or fewer points than it
//    says), has fewer than 3 points or more than kMaxPortalPoints, names a
//    cluster outside 0 .. clusters - 1, has a coordinate that is NaN,
//    infinite or beyond a float, or would pass the bounds below. Its point
//    count is judged before its points are read, so a line claiming 100000
//    points costs one pass over it and nothing more.
// One pass over the text, no allocation sized by a count it declares: a
// file of kMaxPortalFileBytes reads in time and memory proportional to it.
//
// A valid file keeps these promises, so drawing code need not check: every
// portal and face has 3 .. kMaxPortalPoints points, all of them inside
// `points` and finite; every cluster it names is in 0 .. clusterCount - 1;
// portals.size() <= kMaxPortalFilePortals, faces.size() <=
// kMaxPortalFileFaces, points.size() <= kMaxPortalFilePoints.
//
// Callers that read the file through the search path pass
// kMaxPortalFileBytes as vfsReadFile's cap, so a huge file is refused
// (TooLarge) before it is read; the reader's own size check is for text from
// anywhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "math/math3d.h"

// Large levels' portal files stay within a few MiB.
constexpr size_t kMaxPortalFileBytes = size_t(64) * 1024 * 1024;
// Far beyond any level's; they bound what a file can make the reader keep.
constexpr int32_t kMaxPortalFilePortals = 262144;
constexpr int32_t kMaxPortalFileFaces = 262144;
constexpr int32_t kMaxPortalFilePoints = 4194304;
// A portal is a convex polygon cut from a few planes: a handful of points.
constexpr int32_t kMaxPortalPoints = 64;

struct Portal {
    int32_t firstPoint = 0;  // into PortalFile::points
    int32_t numPoints = 0;
    int32_t clusters[2] = {0, 0};  // as written; a portal may join a cluster to itself
    bool hint = false;
};

// Where a cluster meets solid space.
struct PortalFace {
    int32_t firstPoint = 0;
    int32_t numPoints = 0;
    int32_t cluster = 0;
};

// Lines left out, by the first reason that applies.
struct PortalFileSkips {
    int64_t unreadable = 0;     // neither a portal nor a face
    int64_t fewPoints = 0;      // fewer than 3 points
    int64_t manyPoints = 0;     // more than kMaxPortalPoints
    int64_t cluster = 0;        // a cluster outside 0 .. clusterCount - 1
    int64_t notFinite = 0;      // a coordinate NaN, infinite or beyond a float
    int64_t pastBounds = 0;     // would pass kMaxPortalFilePortals, -Faces or -Points
};

struct PortalFile {
    bool valid = false;    // false: refused, every array empty
    std::string problem;   // why it was refused, one line; "" when valid
    // The header's counts; clusterCount bounds the clusters the lines name.
    int32_t clusterCount = 0;
    int32_t declaredPortals = 0;
    int32_t declaredFaces = 0;
    std::vector<Vec3> points;  // every kept portal's and face's points, in file order
    std::vector<Portal> portals;
    std::vector<PortalFace> faces;
    // Lines of each shape found, kept or left out (the counts' true values).
    int64_t portalLines = 0;
    int64_t faceLines = 0;
    PortalFileSkips skipped;
};

PortalFile readPortalFile(std::string_view text);

// "Portal file: N portals, C clusters" with N the portals kept and C the
// declared cluster count; for a refused file, "Portal file not read: " and
// the problem.
std::string portalFileSummary(const PortalFile& file);

// One line naming what was left out and the counts that lie; "" when the file
// was read whole (and when it was refused: the summary says why).
std::string portalFileDamage(const PortalFile& file);
