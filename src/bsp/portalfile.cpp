/*
 * Turns portal text into flat arrays in one forward pass. readPortalFile checks the size, the
 * signature and the three header counts, and a failure there ends in refused; after the header no
 * line can refuse the file. Each filled line goes through readWinding into one reused Winding, and
 * the returned Verdict decides whether a skip counter goes up or the points and a record are
 * appended. The two report functions work from the finished PortalFile alone, so its line totals
 * and skip counters must stay in step.
 */
#include "bsp/portalfile.h"

#include <limits>

#include "bsp/textlines.h"

namespace {

enum class Verdict { Sound, Unreadable, FewPoints, ManyPoints, Cluster, NotFinite };

// One portal or face line as read; points only when its count is within
// kMaxPortalPoints, so the array never grows with what the line claims.
struct Winding {
    bool portal = false;
    int32_t clusters[2] = {0, 0};
    bool hint = false;
    int32_t numPoints = 0;
    Vec3 points[kMaxPortalPoints];
};

bool inClusters(int64_t cluster, int32_t clusterCount) { return cluster >= 0 && cluster < clusterCount; }

// "N C" (a face) or "N C1 C2" with an optional hint word or 0/1 (a portal),
// then N points "(x y z)" and nothing else.
Verdict readWinding(std::string_view line, int32_t clusterCount, Winding& w) {
    LineWords words(line);
    std::string_view word;
    std::string_view head[4];
    int heads = 0;
    bool open = false;
    while (words.next(word)) {
        if (word == "(") {
            open = true;
            break;
        }
        if (heads == 4) return Verdict::Unreadable;
        head[heads++] = word;
    }
    int64_t count = 0, clusters[2] = {0, 0};
    w.hint = false;
    w.numPoints = 0;
    if (heads < 2 || !wholeNumber(head[0], count) || !wholeNumber(head[1], clusters[0])) return Verdict::Unreadable;
    // Set before the point count is judged, because the caller reads it for every verdict but
    // Unreadable. "4 2 (" leaves two head words, a face in cluster 2; "4 2 7 1 (" leaves four, a
    // hint portal between clusters 2 and 7.
    w.portal = heads >= 3;
    if (w.portal && !wholeNumber(head[2], clusters[1])) return Verdict::Unreadable;
    if (heads == 4) {
        if (head[3] == "hint" || head[3] == "1")
            w.hint = true;
        else if (head[3] != "0")
            return Verdict::Unreadable;
    }
    if (count < 3) return Verdict::FewPoints;
    if (count > kMaxPortalPoints) return Verdict::ManyPoints;

    bool finite = true;
    while (open) {
        // Testing before the store keeps the index below count, which is at most kMaxPortalPoints
        // by now, so w.points cannot overflow.
        if (w.numPoints == count) return Verdict::Unreadable;  // more points than it says
        float xyz[3] = {0.0f, 0.0f, 0.0f};
        for (float& c : xyz) {
            if (!words.next(word)) return Verdict::Unreadable;
            const Coordinate read = coordinate(word, c);
            if (read == Coordinate::NotANumber) return Verdict::Unreadable;
            // Parsing goes on after a coordinate that is not finite, so that a malformed point
            // further on or a bad cluster still takes precedence over NotFinite.
            finite = finite && read == Coordinate::Finite;
        }
        if (!words.next(word) || word != ")") return Verdict::Unreadable;
        w.points[w.numPoints++] = Vec3(xyz[0], xyz[1], xyz[2]);
        open = words.next(word);
        if (open && word != "(") return Verdict::Unreadable;
    }
    if (w.numPoints != count) return Verdict::Unreadable;
    // Compared as 64-bit values, so a huge number cannot wrap into range when narrowed below. A
    // face's second cluster stays 0 and is not tested.
    if (!inClusters(clusters[0], clusterCount) || (w.portal && !inClusters(clusters[1], clusterCount)))
        return Verdict::Cluster;
    if (!finite) return Verdict::NotFinite;
    w.clusters[0] = static_cast<int32_t>(clusters[0]);
    w.clusters[1] = static_cast<int32_t>(clusters[1]);
    return Verdict::Sound;
}

PortalFile refused(std::string problem) {
    PortalFile file;
    file.problem = std::move(problem);
    return file;
}

}  // namespace

PortalFile readPortalFile(std::string_view text) {
    if (text.size() > kMaxPortalFileBytes)
        return refused(std::to_string(text.size()) + " bytes, more than the " + std::to_string(kMaxPortalFileBytes) +
                       " a portal file may have");
    TextLines lines(text);
    std::string_view line;
    // Uses next, not nextFilled, so a blank line ahead of the signature refuses the file; empty
    // text yields one empty line and is refused too.
    if (!lines.next(line) || trimBlanks(line) != "PRT1") return refused("its first line is not PRT1");

    PortalFile file;
    int32_t* const counts[3] = {&file.clusterCount, &file.declaredPortals, &file.declaredFaces};
    const char* const names[3] = {"cluster count", "portal count", "solid face count"};
    for (int k = 0; k < 3; ++k) {
        if (!lines.nextFilled(line)) return refused("the text ends before its " + std::string(names[k]));
        LineWords words(line);
        std::string_view word;
        int64_t value = -1;
        words.next(word);
        // The last test runs only once the number has passed, and refuses a second word: "12" is a
        // count, "12 5" is not. The upper bound makes the cast below lossless.
        if (!wholeNumber(word, value) || value < 0 || value > std::numeric_limits<int32_t>::max() ||
            words.next(word))
            return refused("line " + std::to_string(lines.number()) + " holds no " + names[k]);
        *counts[k] = static_cast<int32_t>(value);
    }

    Winding w;
    while (lines.nextFilled(line)) {
        const Verdict verdict = readWinding(line, file.clusterCount, w);
        if (verdict == Verdict::Unreadable) {
            ++file.skipped.unreadable;
            continue;
        }
        // Counted before the verdict is acted on, so these totals include lines left out and can
        // be compared with the header's counts.
        ++(w.portal ? file.portalLines : file.faceLines);
        switch (verdict) {
        case Verdict::FewPoints: ++file.skipped.fewPoints; continue;
        case Verdict::ManyPoints: ++file.skipped.manyPoints; continue;
        case Verdict::Cluster: ++file.skipped.cluster; continue;
        case Verdict::NotFinite: ++file.skipped.notFinite; continue;
        default: break;
        }
        const bool full = w.portal ? file.portals.size() >= size_t(kMaxPortalFilePortals)
                                   : file.faces.size() >= size_t(kMaxPortalFileFaces);
        // A full array skips this line, not the rest: at 4194300 points a 5-point line is left
        // out, yet a later 4-point line still fits exactly.
        if (full || file.points.size() + size_t(w.numPoints) > size_t(kMaxPortalFilePoints)) {
            ++file.skipped.pastBounds;
            continue;
        }
        const int32_t first = static_cast<int32_t>(file.points.size());
        file.points.insert(file.points.end(), w.points, w.points + w.numPoints);
        if (w.portal)
            file.portals.push_back({first, w.numPoints, {w.clusters[0], w.clusters[1]}, w.hint});
        else
            file.faces.push_back({first, w.numPoints, w.clusters[0]});
    }
    file.valid = true;
    return file;
}

std::string portalFileSummary(const PortalFile& file) {
    if (!file.valid) return "Portal file not read: " + file.problem;
    return "Portal file: " + std::to_string(file.portals.size()) + " portals, " + std::to_string(file.clusterCount) +
           " clusters";
}

std::string portalFileDamage(const PortalFile& file) {
    if (!file.valid) return "";
    std::string parts;
    const auto part = [&](const std::string& text) { parts += (parts.empty() ? "" : "; ") + text; };
    // Lines seen minus records kept. The five reasons below count portals and faces together and
    // add up to leftPortals + leftFaces, so the brackets are not empty when this part is written.
    const int64_t leftPortals = file.portalLines - static_cast<int64_t>(file.portals.size());
    const int64_t leftFaces = file.faceLines - static_cast<int64_t>(file.faces.size());
    if (leftPortals > 0 || leftFaces > 0) {
        std::string reasons;
        const auto reason = [&](int64_t n, const std::string& why) {
            if (n > 0) reasons += (reasons.empty() ? "" : ", ") + std::to_string(n) + " " + why;
        };
        const PortalFileSkips& s = file.skipped;
        reason(s.fewPoints, "with fewer than 3 points");
        reason(s.manyPoints, "with more than " + std::to_string(kMaxPortalPoints) + " points");
        reason(s.cluster, "naming a cluster outside the " + std::to_string(file.clusterCount) + " declared");
        reason(s.notFinite, "with a coordinate that is not a finite number");
        reason(s.pastBounds, "past the reader's bounds");
        part(std::to_string(leftPortals) + " of " + std::to_string(file.portalLines) + " portals and " +
             std::to_string(leftFaces) + " of " + std::to_string(file.faceLines) + " solid faces left out (" +
             reasons + ")");
    }
    if (file.skipped.unreadable > 0)
        part(std::to_string(file.skipped.unreadable) + " lines neither a portal nor a solid face");
    // Compared with the lines recognised, not the records kept, so a portal left out for its
    // cluster causes no mismatch, while an unreadable line can: 10 declared, 9 recognised and 1
    // unreadable reports both.
    if (file.declaredPortals != file.portalLines)
        part("the header declares " + std::to_string(file.declaredPortals) + " portals, the file has " +
             std::to_string(file.portalLines));
    if (file.declaredFaces != file.faceLines)
        part("the header declares " + std::to_string(file.declaredFaces) + " solid faces, the file has " +
             std::to_string(file.faceLines));
    return parts.empty() ? parts : "Portal file: " + parts;
}
