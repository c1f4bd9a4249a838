/*
 * Finds the portal and leak files that belong to a level, logs what became of each, and turns
 * their points into coloured line vertices. readCompilerFiles() derives each name with
 * besideLevel(), loads the bytes through readBeside(), and hands them to the matching parser only
 * if loading raised no problem. The resulting records then feed portalOutlines() and leakPath(),
 * which give nothing for a file not marked valid.
 */
#include "bsp/compilerfiles.h"

#include <string_view>

#include "system/vfs.h"

namespace {

// The file's text, or why it could not be had; false when it is not there.
bool readBeside(const std::string& name, size_t cap, std::vector<uint8_t>& bytes, std::string& problem) {
    const VfsStatus status = vfsReadFile(name, bytes, cap);
    // Only a missing file returns false; other failures return true with problem set, so the
    // caller still logs them.
    if (status == VfsStatus::NotFound) return false;
    if (status != VfsStatus::Ok) {
        problem = name + ": " + vfsStatusText(status);
        if (status == VfsStatus::ReadError || status == VfsStatus::TooLarge) problem += " (" + vfsReadError() + ")";
        bytes.clear();
    }
    return true;
}

// The view borrows the vector's memory and must not be used once bytes is refilled.
std::string_view text(const std::vector<uint8_t>& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void printLines(std::ostream& log, const std::string& summary, const std::string& damage) {
    log << summary << std::endl;
    if (!damage.empty()) log << damage << std::endl;
}

}  // namespace

std::string besideLevel(const std::string& levelPath, const std::string& extension) {
    const size_t slash = levelPath.find_last_of('/');
    const size_t dot = levelPath.find_last_of('.');
    // A dot counts only after the last slash: "maps/a.bsp" gives "maps/a.prt", while
    // "maps.v2/arena" keeps its directory's dot and becomes "maps.v2/arena.prt".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? levelPath.substr(0, dot) : levelPath) + extension;
}

CompilerFiles readCompilerFiles(const std::string& levelPath, std::ostream& log) {
    CompilerFiles files;
    std::vector<uint8_t> bytes;
    std::string problem;
    files.portalsFound = readBeside(besideLevel(levelPath, ".prt"), kMaxPortalFileBytes, bytes, problem);
    if (files.portalsFound) {
        if (problem.empty()) {
            files.portals = readPortalFile(text(bytes));
        } else {
            // A load failure is stored where the summary is built from, so both outcomes go
            // through the same logging.
            files.portals.problem = problem;
        }
        printLines(log, portalFileSummary(files.portals), portalFileDamage(files.portals));
    }
    // Without this, a portal file that failed to load would make a good leak file look failed too.
    problem.clear();
    files.leakFound = readBeside(besideLevel(levelPath, ".lin"), kMaxLeakFileBytes, bytes, problem);
    if (files.leakFound) {
        if (problem.empty()) {
            files.leak = readLeakFile(text(bytes));
        } else {
            files.leak.problem = problem;
        }
        printLines(log, leakFileSummary(files.leak), leakFileDamage(files.leak));
    }
    return files;
}

std::vector<OutlineVertex> portalOutlines(const PortalFile& file) {
    std::vector<OutlineVertex> lines;
    if (!file.valid) return lines;
    const int64_t points = static_cast<int64_t>(file.points.size());
    for (const Portal& portal : file.portals) {
        // The sum is made in 64 bits so that large values cannot overflow past the check; a bad
        // range skips this portal alone.
        if (portal.firstPoint < 0 || portal.numPoints < 2 ||
            static_cast<int64_t>(portal.firstPoint) + portal.numPoints > points)
            continue;
        const Rgb8 colour = portal.hint ? kHintPortalColour : kPortalColour;
        for (int32_t k = 0; k < portal.numPoints; ++k) {
            // The modulo joins the last point back to the first: with 4 points, k = 3 pairs with
            // 0, giving 8 vertices in all.
            const int32_t next = (k + 1) % portal.numPoints;
            lines.push_back({file.points[static_cast<size_t>(portal.firstPoint + k)], colour});
            lines.push_back({file.points[static_cast<size_t>(portal.firstPoint + next)], colour});
        }
    }
    return lines;
}

std::vector<OutlineVertex> leakPath(const LeakFile& file) {
    std::vector<OutlineVertex> strip;
    if (!file.valid) return strip;
    strip.reserve(file.points.size());
    for (const Vec3& point : file.points) strip.push_back({point, kLeakColour});
    return strip;
}
