// Writes the starting corpus of md3_fuzz into the folder given as argv[1]:
// small models made by the writer that reach every part of the reader (frames,
// tags, surfaces with and without a shader, several frames), a tag-only
// model, and one whose second surface names a vertex it does not have.
#include <cstdio>
#include <string>
#include <vector>

#include "levelgen/md3writer.h"

namespace {

Md3Surface surface(const std::string& name, const std::string& shader, int frames, float shift) {
    Md3Surface s;
    s.name = name;
    s.shader = shader;
    s.vertexCount = 4;
    s.indices = {0, 1, 2, 0, 2, 3};
    s.st = {0, 0, 1, 0, 1, 1, 0, 1};
    for (int f = 0; f < frames; ++f) {
        const float z = shift + 4.0f * f;
        s.positions.insert(s.positions.end(), {Vec3(-8, -8, z), Vec3(8, -8, z), Vec3(8, 8, z), Vec3(-8, 8, z)});
        s.normals.insert(s.normals.end(), 4, Vec3(0, 0.6f, 0.8f));
    }
    return s;
}

Md3Model model(int frames, int tagsPerFrame, int surfaces) {
    Md3Model m;
    m.name = "models/seed.md3";
    for (int f = 0; f < frames; ++f)
        m.frames.push_back({Vec3(-8, -8, 0), Vec3(8, 8, 4.0f * f), Vec3(0, 0, 0), 12.0f, "frame" + std::to_string(f)});
    m.tagsPerFrame = tagsPerFrame;
    for (int i = 0; i < frames * tagsPerFrame; ++i) {
        Md3Tag t;
        t.name = "tag_" + std::to_string(i % tagsPerFrame);
        t.origin = Vec3(1, 2, 3);
        t.axis[0] = Vec3(1, 0, 0);
        t.axis[1] = Vec3(0, 1, 0);
        t.axis[2] = Vec3(0, 0, 1);
        m.tags.push_back(t);
    }
    for (int s = 0; s < surfaces; ++s)
        m.surfaces.push_back(surface("s" + std::to_string(s), s % 2 ? "" : "models/seed/skin", frames, 2.0f * s));
    return m;
}

bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 1;
    }
    const std::string dir = argv[1];
    Md3Model damaged = model(2, 1, 2);
    damaged.surfaces[1].indices[4] = 9;
    bool ok = write(dir + "/one-frame.md3", md3Bytes(model(1, 0, 1)));
    ok = write(dir + "/two-frames-tags.md3", md3Bytes(model(2, 2, 2))) && ok;
    ok = write(dir + "/three-frames.md3", md3Bytes(model(3, 1, 3))) && ok;
    ok = write(dir + "/tags-only.md3", md3Bytes(model(2, 3, 0))) && ok;
    ok = write(dir + "/index-out-of-range.md3", md3Bytes(damaged)) && ok;
    return ok ? 0 : 1;
}
