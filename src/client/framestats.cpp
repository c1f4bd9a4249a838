/*
 * Turns frame times and a level's last-frame counts into printable lines. FrameTimes keeps the
 * times in a ring whose order does not matter, since only their median is asked for. viewFigures
 * reads the level's lastFrame, so it describes a frame already drawn; viewFiguresLine only formats
 * what it gathered.
 */
#include "client/framestats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bsp/bsplevel.h"
#include "renderer/samplecounter.h"

double medianOf(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1) return upper;
    // nth_element left nothing larger than upper before the middle, so the largest value there is
    // the other middle one: 1, 2, 3, 10 gives upper 3, lower 2 and a median of 2.5.
    const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
    return (lower + upper) / 2.0;
}

std::string frameStatsLine(double medianMilliseconds, size_t samples, int32_t faces, int32_t draws) {
    const long fps = medianMilliseconds > 0.0 ? std::lround(1000.0 / medianMilliseconds) : 0;
    char line[160];
    std::snprintf(line, sizeof line, "Frame: %.1f ms median of the last %zu, %ld fps, %d faces, %d draws",
                  medianMilliseconds, samples, fps, static_cast<int>(faces), static_cast<int>(draws));
    return line;
}

void FrameTimes::add(double milliseconds) {
    if (capacity_ == 0) return;
    // While the ring fills, next_ stays 0, which is then the oldest entry. With capacity 3 the
    // fourth time replaces slot 0 and the fifth slot 1.
    if (samples_.size() < capacity_) {
        samples_.push_back(milliseconds);
        return;
    }
    samples_[next_] = milliseconds;
    next_ = (next_ + 1) % capacity_;
}

ViewFigures viewFigures(const BspLevel& level, const Vec3& camera, uint64_t samples, int64_t pixels) {
    ViewFigures figures;
    const LevelFrameStats& last = level.lastFrame;
    figures.mode = level.options.viewMode;
    figures.cameraCluster = viewClusterOf(level.data, level.findLeaf(camera));
    figures.locked = level.options.visibilityLocked;
    figures.lockedCluster = figures.locked ? last.viewCluster : -1;
    figures.clusters = clusterCount(level.data);
    // Counted from the cluster the last frame drew from, which can differ from cameraCluster while
    // the set is locked.
    figures.visibleClusters = visibleClusterCount(level.data, last.viewCluster);
    figures.leaves = last.leaves;
    figures.faces = last.faces;
    figures.triangles = last.triangles - last.culledTriangles;
    figures.draws = last.draws;
    figures.samples = samples;
    figures.pixels = pixels;
    return figures;
}

std::string viewFiguresLine(const ViewFigures& f) {
    char line[320];
    // Stays empty without a lock, so the %s in the line below adds nothing.
    char locked[48] = "";
    if (f.locked) std::snprintf(locked, sizeof locked, ", locked at cluster %d", static_cast<int>(f.lockedCluster));
    std::snprintf(line, sizeof line,
                  "View: %s, cluster %d%s, clusters %d/%d, leaves %d, faces %d, triangles %lld, draws %lld, "
                  "%.2f samples per pixel",
                  viewModeName(f.mode), static_cast<int>(f.cameraCluster), locked, static_cast<int>(f.visibleClusters),
                  static_cast<int>(f.clusters), static_cast<int>(f.leaves), static_cast<int>(f.faces),
                  static_cast<long long>(f.triangles), static_cast<long long>(f.draws),
                  samplesPerPixel(f.samples, f.pixels));
    return line;
}
