// The leak file a level compiler writes beside a level that is not sealed
// (maps/NAME.lin): the path from an entity, through the hole, out into the
// void, read from its text into points, without GL. Finding the file and
// drawing the path are the caller's.
//
// The text is one point a line, "x y z". Blank lines are skipped, line ends
// may be CRLF. The file is refused (valid false, no points, `problem` says
// why) when it is larger than kMaxLeakFileBytes, a line is anything but
// three numbers, or fewer than 2 points remain: a path needs two ends. A
// point with a NaN, infinite or out-of-range coordinate is left out and
// counted, and so are points past kMaxLeakFilePoints. One pass over the
// text; nothing is allocated beyond the points kept.
//
// A valid file has 2 .. kMaxLeakFilePoints points, all finite, in the
// file's order.
//
// Callers that read the file through the search path pass kMaxLeakFileBytes
// as vfsReadFile's cap, so a huge file is refused before it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "math/math3d.h"

// A leak path has a point per node it crosses: hundreds at most.
constexpr size_t kMaxLeakFileBytes = size_t(32) * 1024 * 1024;
constexpr size_t kMaxLeakFilePoints = 1000000;

struct LeakFile {
    bool valid = false;   // false: refused, no points
    std::string problem;  // why it was refused, one line; "" when valid
    std::vector<Vec3> points;
    int64_t notFinite = 0;   // points left out for a coordinate that is not a finite number
    int64_t pastBounds = 0;  // points left out past kMaxLeakFilePoints
};

LeakFile readLeakFile(std::string_view text);

// "Leak file: N points"; for a refused file, "Leak file not read: " and the
// problem.
std::string leakFileSummary(const LeakFile& file);

// One line naming the points left out; "" when none were (and when the file
// was refused: the summary says why).
std::string leakFileDamage(const LeakFile& file);
