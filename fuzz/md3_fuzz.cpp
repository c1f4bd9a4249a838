// Reads arbitrary bytes as an .md3 model and holds the reader to the promises
// its header makes to drawing code: a refused model keeps nothing, a valid
// one has every array the size its counts say and every triangle index
// inside its surface, and each log line is one line. Every surface is then
// blended between frames asked in and out of range, and the model is written
// again (md3Bytes) and read back: the same model, so the writer and the
// reader agree on the layout.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bsp/md3.h"
#include "levelgen/md3writer.h"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

bool sameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool unit(const Vec3& n) { return std::fabs(n.x * n.x + n.y * n.y + n.z * n.z - 1.0f) < 1e-3f; }

bool near(const Vec3& a, const Vec3& b) {
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

void checkPromises(const Md3Model& m) {
    if (!m.valid) {
        require(m.frames.empty() && m.tags.empty() && m.surfaces.empty() && m.tagsPerFrame == 0);
        return;
    }
    require(!m.frames.empty() && m.frames.size() <= size_t(kMd3MaxFrames));
    require(m.tagsPerFrame >= 0 && m.tagsPerFrame <= kMd3MaxTags);
    require(m.tags.size() == m.frames.size() * size_t(m.tagsPerFrame));
    require(m.surfaces.size() <= size_t(kMd3MaxSurfaces));
    require(m.name.size() <= 64);
    for (const Md3Frame& f : m.frames) require(f.name.size() <= 16);
    for (const Md3Tag& t : m.tags) require(t.name.size() <= 64);
    for (const Md3Surface& s : m.surfaces) {
        require(s.name.size() <= 64 && s.shader.size() <= 64);
        require(s.frameCount == static_cast<int32_t>(m.frames.size()));
        require(s.vertexCount >= 1 && s.vertexCount <= kMd3MaxVertices);
        require(!s.indices.empty() && s.indices.size() % 3 == 0 && s.indices.size() <= 3u * kMd3MaxTriangles);
        for (uint32_t index : s.indices) require(index < static_cast<uint32_t>(s.vertexCount));
        require(s.st.size() == 2 * size_t(s.vertexCount));
        const size_t stored = size_t(s.frameCount) * size_t(s.vertexCount);
        require(s.positions.size() == stored && s.normals.size() == stored);
        for (const Vec3& n : s.normals) require(unit(n));
    }
}

void checkBlends(const Md3Model& m, size_t size) {
    std::vector<Vec3> positions, normals;
    const int32_t frames = static_cast<int32_t>(m.frames.size());
    const float fraction = static_cast<float>(size % 17) / 16.0f;
    const int32_t pairs[][2] = {{0, frames - 1}, {frames - 1, 0}, {-1, frames}, {INT32_MIN, INT32_MAX}};
    for (const Md3Surface& s : m.surfaces) {
        for (const auto& pair : pairs) {
            blendMd3Frames(s, pair[0], pair[1], fraction, positions, normals);
            require(positions.size() == size_t(s.vertexCount) && normals.size() == positions.size());
            for (size_t v = 0; v < positions.size(); ++v) {
                require(std::isfinite(positions[v].x) && std::isfinite(positions[v].y) &&
                        std::isfinite(positions[v].z));
                require(unit(normals[v]));
            }
        }
    }
}

// What was read, written and read again, is what was read.
void checkRewritten(const Md3Model& m) {
    std::ostringstream log;
    const Md3Model again = readMd3(md3Bytes(m), "rewritten", log);
    require(again.valid && log.str().empty());
    require(again.name == m.name && again.frames.size() == m.frames.size());
    for (size_t f = 0; f < m.frames.size(); ++f) {
        const Md3Frame &a = again.frames[f], &b = m.frames[f];
        require(a.name == b.name && sameBits(a.mins, b.mins) && sameBits(a.maxs, b.maxs) &&
                sameBits(a.origin, b.origin) && std::memcmp(&a.radius, &b.radius, sizeof a.radius) == 0);
    }
    require(again.tagsPerFrame == m.tagsPerFrame && again.tags.size() == m.tags.size());
    for (size_t t = 0; t < m.tags.size(); ++t) {
        const Md3Tag &a = again.tags[t], &b = m.tags[t];
        require(a.name == b.name && sameBits(a.origin, b.origin));
        for (int k = 0; k < 3; ++k) require(sameBits(a.axis[k], b.axis[k]));
    }
    require(again.surfaces.size() == m.surfaces.size());
    for (size_t i = 0; i < m.surfaces.size(); ++i) {
        const Md3Surface &a = again.surfaces[i], &b = m.surfaces[i];
        require(a.name == b.name && a.shader == b.shader && a.frameCount == b.frameCount &&
                a.vertexCount == b.vertexCount && a.indices == b.indices);
        require(std::memcmp(a.st.data(), b.st.data(), a.st.size() * sizeof(float)) == 0);
        for (size_t v = 0; v < a.positions.size(); ++v) {
            require(sameBits(a.positions[v], b.positions[v]));
            require(near(a.normals[v], b.normals[v]));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::ostringstream log;
    const Md3Model model = readMd3(std::vector<uint8_t>(data, data + size), "fuzz.md3", log);
    // One line per problem: every line names the file and nothing splits one.
    const std::string lines = log.str();
    for (size_t at = 0; at < lines.size();) {
        require(lines.compare(at, 14, "md3 fuzz.md3: ") == 0);
        const size_t end = lines.find('\n', at);
        require(end != std::string::npos);
        at = end + 1;
    }
    require(model.valid || !lines.empty());
    checkPromises(model);
    if (!model.valid) return 0;
    checkBlends(model, size);
    checkRewritten(model);
    return 0;
}
