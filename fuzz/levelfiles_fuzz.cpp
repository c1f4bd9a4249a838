// Reads arbitrary bytes as the two files a level compiler writes beside a
// level, the portal file and the leak file, and holds the readers to the
// promises their headers make to drawing code: a refused file keeps nothing
// and says why in one line; a valid portal file's windings have 3 to
// kMaxPortalPoints finite points inside its point array and name clusters
// below its count, within the bounds, and every line found is kept or
// counted; a valid leak path has 2 or more finite points. The bytes are read
// as they are, and after a "PRT1" line, so that inputs without the header
// reach the portal lines too. What was read is written again
// (portalwriter.h) and read back: the same file, without damage.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "bsp/leakfile.h"
#include "bsp/portalfile.h"
#include "levelgen/portalwriter.h"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool oneLine(const std::string& line) { return !line.empty() && line.find('\n') == std::string::npos; }

bool samePoints(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec3)) == 0);
}

// The same points, bit for bit, wherever each file keeps them: the reader
// keeps the file's order, the writer puts every portal before the faces.
bool sameWinding(const PortalFile& a, int32_t firstA, const PortalFile& b, int32_t firstB, int32_t count) {
    return std::memcmp(&a.points[size_t(firstA)], &b.points[size_t(firstB)], size_t(count) * sizeof(Vec3)) == 0;
}

void checkWinding(const PortalFile& f, int32_t first, int32_t count, int64_t& covered) {
    require(count >= 3 && count <= kMaxPortalPoints);
    require(first >= 0 && size_t(first) + size_t(count) <= f.points.size());
    covered += count;
}

void checkPortalFile(const PortalFile& f) {
    const std::string summary = portalFileSummary(f), damage = portalFileDamage(f);
    require(oneLine(summary));
    if (!f.valid) {
        require(f.points.empty() && f.portals.empty() && f.faces.empty());
        require(oneLine(f.problem) && summary == "Portal file not read: " + f.problem && damage.empty());
        return;
    }
    require(f.problem.empty());
    require(summary == "Portal file: " + std::to_string(f.portals.size()) + " portals, " +
                           std::to_string(f.clusterCount) + " clusters");
    require(f.clusterCount >= 0 && f.declaredPortals >= 0 && f.declaredFaces >= 0);
    require(f.portals.size() <= size_t(kMaxPortalFilePortals) && f.faces.size() <= size_t(kMaxPortalFileFaces));
    require(f.points.size() <= size_t(kMaxPortalFilePoints));
    for (const Vec3& p : f.points) require(finite(p));
    int64_t covered = 0;
    for (const Portal& p : f.portals) {
        checkWinding(f, p.firstPoint, p.numPoints, covered);
        for (int32_t c : p.clusters) require(c >= 0 && c < f.clusterCount);
    }
    for (const PortalFace& face : f.faces) {
        checkWinding(f, face.firstPoint, face.numPoints, covered);
        require(face.cluster >= 0 && face.cluster < f.clusterCount);
    }
    require(covered == static_cast<int64_t>(f.points.size()));
    // Every line of either shape is kept or counted once.
    const PortalFileSkips& s = f.skipped;
    const int64_t left = s.fewPoints + s.manyPoints + s.cluster + s.notFinite + s.pastBounds;
    require(f.portalLines + f.faceLines == static_cast<int64_t>(f.portals.size() + f.faces.size()) + left);
    const bool whole = left == 0 && s.unreadable == 0 && f.portalLines == f.declaredPortals &&
                       f.faceLines == f.declaredFaces;
    require(whole ? damage.empty() : oneLine(damage));

    const std::string text = portalFileText(f);
    const PortalFile again = readPortalFile(text);
    require(again.valid && portalFileDamage(again).empty() && again.clusterCount == f.clusterCount);
    require(again.portals.size() == f.portals.size() && again.faces.size() == f.faces.size());
    for (size_t i = 0; i < f.portals.size(); ++i) {
        const Portal &a = again.portals[i], &b = f.portals[i];
        require(a.numPoints == b.numPoints && a.clusters[0] == b.clusters[0] && a.clusters[1] == b.clusters[1] &&
                a.hint == b.hint && sameWinding(again, a.firstPoint, f, b.firstPoint, a.numPoints));
    }
    for (size_t i = 0; i < f.faces.size(); ++i) {
        const PortalFace &a = again.faces[i], &b = f.faces[i];
        require(a.numPoints == b.numPoints && a.cluster == b.cluster &&
                sameWinding(again, a.firstPoint, f, b.firstPoint, a.numPoints));
    }
    require(portalFileText(again) == text);
}

void checkLeakFile(const LeakFile& f) {
    const std::string summary = leakFileSummary(f), damage = leakFileDamage(f);
    require(oneLine(summary));
    if (!f.valid) {
        require(f.points.empty() && oneLine(f.problem) && summary == "Leak file not read: " + f.problem);
        require(damage.empty());
        return;
    }
    require(f.problem.empty() && summary == "Leak file: " + std::to_string(f.points.size()) + " points");
    require(f.points.size() >= 2 && f.points.size() <= kMaxLeakFilePoints);
    for (const Vec3& p : f.points) require(finite(p));
    require(f.notFinite == 0 && f.pastBounds == 0 ? damage.empty() : oneLine(damage));

    const LeakFile again = readLeakFile(leakFileText(f));
    require(again.valid && leakFileDamage(again).empty() && samePoints(again.points, f.points));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkPortalFile(readPortalFile(text));
    checkPortalFile(readPortalFile("PRT1\n" + std::string(text)));
    checkLeakFile(readLeakFile(text));
    return 0;
}
