/*
 * Serialises a model front to back into one growing byte vector. Offsets are computed from counts
 * before the bytes they point at are appended, so the offset arithmetic and the order of the
 * appends must change together; only the total size is patched in at the end. md3Bytes writes the
 * model's header, frames and tags, then has putSurface append each surface, whose offsets count
 * from that surface's own start.
 */
#include "levelgen/md3writer.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// These sizes must equal what the code below appends: a frame is 3 * 12 + 4 + 16 = 56 bytes, a tag
// 64 + 12 + 36 = 112.
constexpr size_t kHeaderBytes = 108;
constexpr size_t kFrameBytes = 56;
constexpr size_t kTagBytes = 112;
constexpr size_t kSurfaceHeaderBytes = 108;
constexpr size_t kShaderBytes = 68;

// Little-endian, whatever the machine is.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// Keeps the low 32 bits, so a negative value comes out in two's complement.
void putInt(std::vector<uint8_t>& out, int64_t v) { put32(out, static_cast<uint32_t>(v)); }

void putFloat(std::vector<uint8_t>& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    put32(out, u);
}

void putVec3(std::vector<uint8_t>& out, const Vec3& v) {
    putFloat(out, v.x);
    putFloat(out, v.y);
    putFloat(out, v.z);
}

// Appends exactly `field` bytes whatever the name's length; the offsets rely on that.
void putName(std::vector<uint8_t>& out, const std::string& name, size_t field) {
    const size_t n = name.size() < field ? name.size() : field;
    out.insert(out.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n));
    out.insert(out.end(), field - n, 0);
}

// Overwrites four bytes that must already exist in `out`.
void setInt(std::vector<uint8_t>& out, size_t at, int64_t v) {
    for (int k = 0; k < 4; ++k) out[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}

void putShort(std::vector<uint8_t>& out, float units) {
    const float steps = std::round(units * 64.0f);
    // Clamping comes before the cast because converting an out-of-range float to an integer is
    // undefined. 1.5 units give 96 steps; 600 units would give 38400 and are held at 32767.
    const float clamped = steps < -32768.0f ? -32768.0f : steps > 32767.0f ? 32767.0f : steps;
    const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(clamped));
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
}

// Reads past the end give a default value, which is how short arrays turn into zeros in the file.
template <typename T>
T at(const std::vector<T>& v, size_t i) {
    return i < v.size() ? v[i] : T();
}

void putSurface(std::vector<uint8_t>& out, const Md3Surface& s, size_t frames) {
    const size_t verts = s.vertexCount > 0 ? size_t(s.vertexCount) : 0;
    // Rounds down, so one or two leftover indices are dropped; the loop that writes indices stops
    // at the same count.
    const size_t triangles = s.indices.size() / 3;
    const size_t shaders = s.shader.empty() ? 0 : 1;
    const size_t ofsShaders = kSurfaceHeaderBytes;
    const size_t ofsTriangles = ofsShaders + shaders * kShaderBytes;
    const size_t ofsSt = ofsTriangles + 12 * triangles;
    const size_t ofsXyzNormal = ofsSt + 8 * verts;
    // With a shader, 2 triangles, 4 vertices and 1 frame the offsets are 108, 176, 200 and 232,
    // and the end is 264.
    const size_t end = ofsXyzNormal + 8 * verts * frames;

    out.insert(out.end(), {'I', 'D', 'P', '3'});
    putName(out, s.name, 64);
    for (size_t v : {size_t(0), frames, shaders, verts, triangles, ofsTriangles, ofsShaders, ofsSt, ofsXyzNormal, end})
        putInt(out, static_cast<int64_t>(v));
    if (shaders) {
        putName(out, s.shader, 64);
        putInt(out, 0);
    }
    for (size_t i = 0; i < 3 * triangles; ++i) putInt(out, s.indices[i]);
    for (size_t i = 0; i < 2 * verts; ++i) putFloat(out, at(s.st, i));
    for (size_t i = 0; i < verts * frames; ++i) {
        const Vec3 p = at(s.positions, i);
        putShort(out, p.x);
        putShort(out, p.y);
        putShort(out, p.z);
        uint8_t lat, lng;
        md3NormalBytes(at(s.normals, i), lat, lng);
        // The 16-bit value lat << 8 | lng, little-endian (md3.h).
        out.push_back(lng);
        out.push_back(lat);
    }
}

}  // namespace

void md3NormalBytes(const Vec3& n, uint8_t& lat, uint8_t& lng) {
    const double length = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
    // Written as a negation so that a NaN length takes this branch as well as a zero one.
    if (!(length > 0.0)) {
        lat = lng = 0;
        return;
    }
    const double step = 2.0 * 3.14159265358979323846 / 256.0;
    const double z = n.z / length;
    const double polar = std::acos(z < -1.0 ? -1.0 : z > 1.0 ? 1.0 : z);
    // atan2 gives -128 to 128 steps, and the mask wraps negatives: a normal along -y is -64 steps,
    // stored as 192. The polar angle spans only 0 to 128 steps and needs no mask.
    lat = static_cast<uint8_t>(static_cast<int>(std::lround(std::atan2(n.y, n.x) / step)) & 0xff);
    lng = static_cast<uint8_t>(std::lround(polar / step));
}

std::vector<uint8_t> md3Bytes(const Md3Model& model) {
    const size_t frames = model.frames.size();
    const size_t tagsPerFrame = model.tagsPerFrame > 0 ? size_t(model.tagsPerFrame) : 0;
    const size_t ofsFrames = kHeaderBytes;
    const size_t ofsTags = ofsFrames + kFrameBytes * frames;
    const size_t ofsSurfaces = ofsTags + kTagBytes * tagsPerFrame * frames;

    std::vector<uint8_t> out;
    out.insert(out.end(), {'I', 'D', 'P', '3'});
    putInt(out, kMd3Version);
    putName(out, model.name, 64);
    // The last 0 holds the place of the end offset, at byte 4 + 4 + 64 + 8 * 4 = 104, where setInt
    // writes the final size.
    const size_t counts[] = {0, frames, tagsPerFrame, model.surfaces.size(), 0, ofsFrames, ofsTags, ofsSurfaces, 0};
    for (size_t v : counts) putInt(out, static_cast<int64_t>(v));  // flags .. ofs_end, the end set below

    for (const Md3Frame& f : model.frames) {
        putVec3(out, f.mins);
        putVec3(out, f.maxs);
        putVec3(out, f.origin);
        putFloat(out, f.radius);
        putName(out, f.name, 16);
    }
    for (size_t t = 0; t < tagsPerFrame * frames; ++t) {
        const Md3Tag tag = at(model.tags, t);
        putName(out, tag.name, 64);
        putVec3(out, tag.origin);
        for (const Vec3& axis : tag.axis) putVec3(out, axis);
    }
    for (const Md3Surface& s : model.surfaces) putSurface(out, s, frames);
    setInt(out, 104, static_cast<int64_t>(out.size()));
    return out;
}
