// Frame statistics for F3: the frame times of the last 100 frames and the
// line that sums them up with what the level drew in the last frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The median of the values (the mean of the middle two for an even count);
// 0 for none. Takes a copy: the caller's order is kept.
double medianOf(std::vector<double> values);

// "Frame: 8.4 ms median of the last 100, 119 fps, 7371 faces, 3320 draws".
// `samples` is how many frame times the median was taken over; fps is
// 1000 / milliseconds, rounded (0 for a median of 0).
std::string frameStatsLine(double medianMilliseconds, size_t samples, int32_t faces, int32_t draws);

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
