#include "client/framestats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

double medianOf(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1) return upper;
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
    if (samples_.size() < capacity_) {
        samples_.push_back(milliseconds);
        return;
    }
    samples_[next_] = milliseconds;
    next_ = (next_ + 1) % capacity_;
}
