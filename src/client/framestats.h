// Frame statistics for F3: the frame times of the last 100 frames and the
// line that sums them up with what the level drew in the last frame; and
// the figures of what a frame saw and drew, for level makers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "math/math3d.h"
#include "renderer/viewmode.h"

class BspLevel;

// The median of the values (the mean of the middle two for an even count);
// 0 for none. Takes a copy: the caller's order is kept.
double medianOf(std::vector<double> values);

// "Frame: 8.4 ms median of the last 100, 119 fps, 7371 faces, 3320 draws".
// `samples` is how many frame times the median was taken over; fps is
// 1000 / milliseconds, rounded (0 for a median of 0).
std::string frameStatsLine(double medianMilliseconds, size_t samples, int32_t faces, int32_t draws);

// What a frame saw and drew: where the camera was among the clusters, how
// much of the level was visible, what was sent to GL, and how often each
// pixel was drawn.
struct ViewFigures {
    ViewMode mode = ViewMode::Normal;
    int32_t cameraCluster = -1;  // the camera's own, -1 outside every cluster
    bool locked = false;         // the visible set was locked ...
    int32_t lockedCluster = -1;  // ... at this cluster
    int32_t visibleClusters = 0;  // of `clusters`, seen from the cluster visibility was taken from
    int32_t clusters = 0;
    int32_t leaves = 0;  // whose faces were walked
    int32_t faces = 0;
    int64_t triangles = 0;  // sent to GL
    int64_t draws = 0;
    uint64_t samples = 0;  // that passed the depth test in the level's draws
    int64_t pixels = 0;    // of the viewport
};

// The figures of the level's last frame seen from `camera`, with the samples
// counted over a viewport of `pixels`.
ViewFigures viewFigures(const BspLevel& level, const Vec3& camera, uint64_t samples, int64_t pixels);

// "View: normal, cluster 3, clusters 5/12, leaves 40, faces 120, triangles
// 2400, draws 30, 1.84 samples per pixel", with ", locked at cluster 2"
// after the camera's cluster while the visible set is locked.
std::string viewFiguresLine(const ViewFigures& figures);

// The last `capacity` frame times in milliseconds, oldest overwritten first.
class FrameTimes {
public:
    explicit FrameTimes(size_t capacity = 100) : capacity_(capacity) {}
    void add(double milliseconds);
    double median() const { return medianOf(samples_); }
    size_t size() const { return samples_.size(); }

private:
    size_t capacity_;
    size_t next_ = 0;
    std::vector<double> samples_;
};
