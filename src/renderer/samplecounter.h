// Counting the samples that pass the depth test between two points of a
// frame (an occlusion query, GL_SAMPLES_PASSED): how many fragments the
// level wrote, which over the viewport's pixels is how often each pixel was
// drawn on average. The query object is made at the first begin and kept.
//
// Order: begin -> draws -> end -> result (waits for the draws) ... release
// while the context is current. Queries of the same kind do not nest: no
// other GL_SAMPLES_PASSED query may run between begin and end.
#pragma once

#include <GL/glew.h>

#include <cstdint>

class SampleCounter {
public:
    SampleCounter() = default;
    ~SampleCounter() { release(); }
    SampleCounter(const SampleCounter&) = delete;
    SampleCounter& operator=(const SampleCounter&) = delete;

    // False, counting nothing, where the driver has no occlusion queries.
    bool begin();
    void end();
    // The samples counted between the last begin and end; 0 when nothing
    // was counted.
    uint64_t result();
    void release();

private:
    GLuint query_ = 0;
    bool running_ = false;
    bool counted_ = false;
};

// The average number of times a pixel of the viewport was drawn: samples
// over pixels, 0 for no pixels.
double samplesPerPixel(uint64_t samples, int64_t pixels);
