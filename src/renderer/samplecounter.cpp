/*
 * Keeps one query object and two flags, so that a repeated begin, an end without a begin or a
 * result asked for too early does nothing or gives 0.
 */
#include "renderer/samplecounter.h"

bool SampleCounter::begin() {
    if (running_) return true;
    // GLEW leaves an entry point null when the driver lacks it, and calling it would crash.
    if (!glGenQueries || !glBeginQuery || !glEndQuery || !glGetQueryObjectui64v) return false;
    if (!query_) glGenQueries(1, &query_);
    if (!query_) return false;
    glBeginQuery(GL_SAMPLES_PASSED, query_);
    running_ = true;
    return true;
}

void SampleCounter::end() {
    if (!running_) return;
    glEndQuery(GL_SAMPLES_PASSED);
    running_ = false;
    counted_ = true;
}

uint64_t SampleCounter::result() {
    if (!counted_ || running_) return 0;
    GLuint64 samples = 0;
    glGetQueryObjectui64v(query_, GL_QUERY_RESULT, &samples);
    return samples;
}

void SampleCounter::release() {
    // The query is ended before its object is deleted, and counted_ is cleared below so that
    // result never asks about name 0.
    if (running_) end();
    if (query_) glDeleteQueries(1, &query_);
    query_ = 0;
    counted_ = false;
}

double samplesPerPixel(uint64_t samples, int64_t pixels) {
    return pixels > 0 ? static_cast<double>(samples) / static_cast<double>(pixels) : 0.0;
}
