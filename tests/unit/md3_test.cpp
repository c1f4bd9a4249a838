// The md3 reader against files the writer makes: every value back as
// written, the documented byte layout, the normal's two bytes, frames
// blended, damaged files (a good file's bytes patched) refused or losing only
// the damaged surface with one line, and claims of huge sizes refused quickly
// without allocating from them. The game's own models, when installed, read
// without a line and with normals that agree with their triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "bsp/md3.h"
#include "levelgen/md3writer.h"
#include "system/vfs.h"

// The largest single allocation while `tracking`: no count read from a file
// may size an allocation before it is checked.
namespace {
// The replaced operator new serves the whole program, gtest and the tests' own strings included,
// so the flag is raised just around the calls being measured.
bool tracking = false;
size_t largestAllocation = 0;
}  // namespace

// This replaces the global allocator, so vectors and strings inside the reader pass through it
// too. A size of 0 becomes 1 because malloc(0) may return null, which would look like a failure
// here. Running out of memory aborts instead of throwing std::bad_alloc.
void* operator new(size_t size) {
    if (tracking && size > largestAllocation) largestAllocation = size;
    void* p = std::malloc(size ? size : 1);
    if (!p) std::abort();
    return p;
}

// Not inlined: GCC takes a free() it sees, through inlining, applied to a
// pointer from new for a mismatch.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }

// The compiler may call this sized form instead of the plain one. Both must free with std::free,
// because every pointer from the operator new above came from malloc.
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

const char* const kName = "models/test/sample.md3";

// Assembles a little-endian value byte by byte, so the result depends on neither the host's byte
// order nor the alignment of the offset. Each byte is widened to uint32_t before the shift, since
// shifting a promoted int by 24 could reach its sign bit. The offset is not checked: the caller
// must leave four bytes after it.
int32_t fieldAt(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t u = 0;
    for (int k = 0; k < 4; ++k) u |= uint32_t(bytes[at + k]) << (8 * k);
    return static_cast<int32_t>(u);
}

// The inverse of fieldAt. Going through uint32_t makes negative values well defined: -1 is stored
// as four 0xff bytes, which fieldAt reads back as -1.
void setField(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * k));
}

// Header fields.
constexpr size_t kNumFrames = 76, kNumTags = 80, kNumSurfaces = 84, kOfsFrames = 92, kOfsTags = 96, kOfsSurfaces = 100,
                 kOfsEnd = 104;
// Surface header fields, from the surface's start.
constexpr size_t kSurfName = 4, kSurfFrames = 72, kSurfShaders = 76, kSurfVerts = 80, kSurfTriangles = 84,
                 kSurfOfsTriangles = 88, kSurfOfsShaders = 92, kSurfOfsSt = 96, kSurfOfsXyz = 100, kSurfOfsEnd = 104;

// Where surface k starts, following the chain.
size_t surfaceAt(const std::vector<uint8_t>& bytes, int k) {
    size_t at = static_cast<size_t>(fieldAt(bytes, kOfsSurfaces));
    // Each end offset counts from its own surface's start, so adding it lands on the next header.
    // Asking for k equal to the number of surfaces gives the byte just after the last one, which
    // the layout test compares with the file's size.
    for (int i = 0; i < k; ++i) at += static_cast<size_t>(fieldAt(bytes, at + kSurfOfsEnd));
    return at;
}

// Two frames, two tags a frame, two surfaces: "first" (a triangle, with a
// shader) and "second" (a quad, no shader record). Positions are whole
// 1/64 units so they come back exactly.
Md3Model sampleModel() {
    Md3Model m;
    m.name = "models/test/sample.md3";
    m.frames.resize(2);
    m.frames[0] = {Vec3(-1, -2, -3), Vec3(1, 2, 3), Vec3(0, 0, 0), 4.0f, "still"};
    m.frames[1] = {Vec3(-5, -6, -7), Vec3(5, 6, 7), Vec3(0.5f, 0, 0), 10.0f, "moved"};
    m.tagsPerFrame = 2;
    // Tags are stored frame by frame, so tag t of frame f is at f * 2 + t. The origin and the
    // signs of the axes differ between all four, so a reader that mixed up frames or tags would be
    // caught.
    for (int f = 0; f < 2; ++f) {
        for (int t = 0; t < 2; ++t) {
            Md3Tag tag;
            tag.name = t == 0 ? "tag_weapon" : "tag_flash";
            tag.origin = Vec3(float(f), float(t), 1.5f);
            tag.axis[0] = Vec3(1, 0, 0);
            tag.axis[1] = Vec3(0, float(f ? -1 : 1), 0);
            tag.axis[2] = Vec3(0, 0, float(t ? -1 : 1));
            m.tags.push_back(tag);
        }
    }
    Md3Surface first;
    first.name = "first";
    first.shader = "models/powerups/ammo/ammo";
    first.vertexCount = 3;
    first.indices = {0, 2, 1};
    first.st = {0, 0, 1, 0, 0.5f, 1};
    // The third vertex reaches both ends of a signed 16-bit coordinate: -512 * 64 = -32768 and
    // 511.984375 * 64 = 32767. Positions hold all of frame 0 and then all of frame 1, three
    // vertices each, and the normals follow the same order.
    first.positions = {Vec3(1, -2, 0.5f), Vec3(0, 0, 0), Vec3(-512, 511.984375f, 3.25f),
                       Vec3(2, -2, 0.5f), Vec3(0, 1, 0), Vec3(-512, 511.984375f, -3.25f)};
    // The third vertex turns over between the frames.
    first.normals = {Vec3(-1, 0, 0), Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(0, -1, 0), Vec3(1, 0, 0), Vec3(0, 0, -1)};
    Md3Surface second;
    second.name = "second";
    second.vertexCount = 4;
    second.indices = {0, 1, 2, 0, 2, 3};
    second.st = {0, 0, 1, 0, 1, 1, 0, 1};
    for (int f = 0; f < 2; ++f) {
        for (int v = 0; v < 4; ++v) {
            second.positions.push_back(Vec3(float(v), float(f), -float(v)));
            // A unit vector, since 0.36 + 0.64 = 1, but one that does not fall on a step of the
            // two angle bytes. It therefore comes back changed a little, which is what
            // kNormalTolerance allows for.
            second.normals.push_back(Vec3(0, 0.6f, 0.8f));
        }
    }
    m.surfaces = {first, second};
    return m;
}

// A failed EXPECT_NEAR reports a line in this helper, not the caller's, so the text passed in has
// to say which value was being compared.
void expectNear(const Vec3& actual, const Vec3& expected, float tolerance, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

void expectEqual(const Vec3& actual, const Vec3& expected, const std::string& what) {
    // With a tolerance of 0 the values must be numerically equal, yet -0 still matches 0. That
    // matters for the second surface, whose vertex 0 has z = -0.0f, a sign that a 16-bit integer
    // coordinate cannot keep.
    expectNear(actual, expected, 0.0f, what);
}

// Each call uses a fresh stream and overwrites the caller's log, so the text holds what this one
// read printed and nothing from an earlier call.
Md3Model read(const std::vector<uint8_t>& bytes, std::string& log) {
    std::ostringstream out;
    Md3Model model = readMd3(bytes, kName, out);
    log = out.str();
    return model;
}

// Normals come back to within the two bytes' steps of 360 / 256 degrees.
constexpr float kNormalTolerance = 0.025f;

TEST(Md3, WriterAndReaderKeepEveryValue) {
    const Md3Model written = sampleModel();
    std::string log;
    const Md3Model m = read(md3Bytes(written), log);
    EXPECT_EQ(log, "");
    ASSERT_TRUE(m.valid);
    EXPECT_EQ(m.name, written.name);
    ASSERT_EQ(m.frames.size(), 2u);
    for (size_t f = 0; f < 2; ++f) {
        const Md3Frame &a = m.frames[f], &e = written.frames[f];
        expectEqual(a.mins, e.mins, "mins");
        expectEqual(a.maxs, e.maxs, "maxs");
        expectEqual(a.origin, e.origin, "origin");
        EXPECT_EQ(a.radius, e.radius);
        EXPECT_EQ(a.name, e.name);
    }
    EXPECT_EQ(m.tagsPerFrame, 2);
    ASSERT_EQ(m.tags.size(), 4u);
    for (size_t t = 0; t < 4; ++t) {
        EXPECT_EQ(m.tags[t].name, written.tags[t].name);
        expectEqual(m.tags[t].origin, written.tags[t].origin, "tag origin");
        for (int k = 0; k < 3; ++k) expectEqual(m.tags[t].axis[k], written.tags[t].axis[k], "tag axis");
    }
    ASSERT_EQ(m.surfaces.size(), 2u);
    for (size_t s = 0; s < 2; ++s) {
        const Md3Surface &a = m.surfaces[s], &e = written.surfaces[s];
        EXPECT_EQ(a.name, e.name);
        EXPECT_EQ(a.shader, e.shader);
        EXPECT_EQ(a.frameCount, 2);
        EXPECT_EQ(a.vertexCount, e.vertexCount);
        EXPECT_EQ(a.indices, e.indices);
        EXPECT_EQ(a.st, e.st);
        // The sizes are asserted, not just expected, because the loop below indexes both surfaces
        // by the same v and would run past the shorter one.
        ASSERT_EQ(a.positions.size(), e.positions.size());
        ASSERT_EQ(a.normals.size(), e.normals.size());
        for (size_t v = 0; v < a.positions.size(); ++v) {
            expectEqual(a.positions[v], e.positions[v], a.name + " position " + std::to_string(v));
            expectNear(a.normals[v], e.normals[v], kNormalTolerance, a.name + " normal " + std::to_string(v));
        }
    }
}

// Header, frame, tag, surface, shader, triangle, st and vertex fields where
// the format puts them; a vertex is x, y, z in 1/64 units, then the normal
// as the 16-bit value lat << 8 | lng.
TEST(Md3, WriterWritesTheDocumentedLayout) {
    const std::vector<uint8_t> b = md3Bytes(sampleModel());
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "IDP3");
    EXPECT_EQ(fieldAt(b, 4), 15);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[8])), "models/test/sample.md3");
    EXPECT_EQ(fieldAt(b, kNumFrames), 2);
    EXPECT_EQ(fieldAt(b, kNumTags), 2);
    EXPECT_EQ(fieldAt(b, kNumSurfaces), 2);
    EXPECT_EQ(fieldAt(b, 88), 0);  // skins
    const size_t frames = static_cast<size_t>(fieldAt(b, kOfsFrames));
    const size_t tags = static_cast<size_t>(fieldAt(b, kOfsTags));
    EXPECT_EQ(frames, 108u);
    // A frame takes 56 bytes: three vectors of 12, a radius of 4 and a name of 16. A tag takes
    // 112: a name of 64, an origin of 12 and three axes of 36 together. So tags begin at 108 + 2 *
    // 56 = 220 and surfaces at 220 + 4 * 112 = 668; the header's tag count is per frame, hence 4
    // records and not 2.
    EXPECT_EQ(tags, frames + 2 * 56);
    EXPECT_EQ(static_cast<size_t>(fieldAt(b, kOfsSurfaces)), tags + 4 * 112);
    EXPECT_EQ(static_cast<size_t>(fieldAt(b, kOfsEnd)), b.size());
    float radius;
    // The second frame's radius: one whole frame of 56 bytes, then mins, maxs and origin at 12
    // bytes each. memcpy is used because the byte buffer may not be read through a float pointer.
    std::memcpy(&radius, &b[frames + 56 + 36], 4);
    EXPECT_EQ(radius, 10.0f);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[frames + 56 + 40])), "moved");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[tags + 112])), "tag_flash");

    const size_t s = surfaceAt(b, 0);
    EXPECT_EQ(std::string(b.begin() + s, b.begin() + s + 4), "IDP3");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[s + kSurfName])), "first");
    EXPECT_EQ(fieldAt(b, s + kSurfFrames), 2);
    EXPECT_EQ(fieldAt(b, s + kSurfShaders), 1);
    EXPECT_EQ(fieldAt(b, s + kSurfVerts), 3);
    EXPECT_EQ(fieldAt(b, s + kSurfTriangles), 1);
    const size_t shader = s + fieldAt(b, s + kSurfOfsShaders);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[shader])), "models/powerups/ammo/ammo");
    const size_t triangles = s + fieldAt(b, s + kSurfOfsTriangles);
    // The second of the triangle's indices {0, 2, 1}. Checking this one shows that the winding is
    // written as given.
    EXPECT_EQ(fieldAt(b, triangles + 4), 2);
    float t;
    // Texture coordinates are pairs of floats, so the sixth float is the third vertex's t, which
    // the sample sets to 1.
    std::memcpy(&t, &b[s + fieldAt(b, s + kSurfOfsSt) + 5 * 4], 4);
    EXPECT_EQ(t, 1.0f);
    const size_t vertex = s + fieldAt(b, s + kSurfOfsXyz);  // frame 0, vertex 0: (1, -2, 0.5), normal -x
    // x is 1 * 64 = 64; y is -2 * 64 = -128, or 0xff80, low byte first; z is 0.5 * 64 = 32. The
    // normal's lng of 64 is a quarter turn away from +z and its lat of 128 is half a turn around
    // z, which together give -x.
    const std::vector<uint8_t> expected = {64, 0, 0x80, 0xff, 32, 0, 64, 128};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + vertex, b.begin() + vertex + 8), expected);
    // Vertices are the last block of the surface: 2 frames of 3 vertices at 8 bytes each, 48
    // bytes, end exactly where the surface does.
    EXPECT_EQ(static_cast<size_t>(fieldAt(b, s + kSurfOfsEnd)), fieldAt(b, s + kSurfOfsXyz) + 2 * 3 * 8u);
    EXPECT_EQ(surfaceAt(b, 2), b.size());
    EXPECT_EQ(fieldAt(b, surfaceAt(b, 1) + kSurfShaders), 0);
}

// Byte 6 of a vertex is lng, byte 7 lat (the 16-bit value lat << 8 | lng);
// each is a fraction of a full turn.
TEST(Md3, NormalsDecodeFromTheirTwoBytes) {
    const float r = std::sqrt(0.5f);
    // With lng and lat as angles, the normal is (sin lng * cos lat, sin lng * sin lat, cos lng).
    // Bytes {32, 32} are 45 degrees each: x and y are r * r = 0.5 and z is r. At lng 0 or 128 the
    // sine vanishes, so the lat values 77 and 9 must make no difference.
    const struct {
        uint8_t byte6, byte7;
        Vec3 normal;
    } cases[] = {
        {0, 0, Vec3(0, 0, 1)},    {0, 77, Vec3(0, 0, 1)},    {128, 9, Vec3(0, 0, -1)},      {64, 0, Vec3(1, 0, 0)},
        {64, 64, Vec3(0, 1, 0)},  {64, 128, Vec3(-1, 0, 0)}, {64, 192, Vec3(0, -1, 0)},     {32, 0, Vec3(r, 0, r)},
        {96, 64, Vec3(0, r, -r)}, {192, 0, Vec3(-1, 0, 0)},  {32, 32, Vec3(0.5f, 0.5f, r)},
    };
    std::vector<uint8_t> b = md3Bytes(sampleModel());
    const size_t vertex = surfaceAt(b, 0) + fieldAt(b, surfaceAt(b, 0) + kSurfOfsXyz);
    for (const auto& c : cases) {
        const std::string what = "bytes " + std::to_string(c.byte6) + ", " + std::to_string(c.byte7);
        // The same buffer is patched again for each case. That is sound because every case
        // overwrites both bytes, so nothing is left over from the one before.
        b[vertex + 6] = c.byte6;
        b[vertex + 7] = c.byte7;
        std::string log;
        const Md3Model m = read(b, log);
        ASSERT_TRUE(m.valid);
        expectNear(m.surfaces[0].normals[0], c.normal, 1e-6f, what);
        // md3Normal takes lat first and lng second, the reverse of the order of the bytes in the
        // file.
        expectNear(md3Normal(c.byte7, c.byte6), c.normal, 1e-6f, what);
        uint8_t lat, lng;
        md3NormalBytes(c.normal, lat, lng);
        // The bytes are not compared with the originals because several pairs can mean the same
        // normal: {0, 0} and {0, 77} are both +z. What has to survive is the direction they decode
        // to.
        expectNear(md3Normal(lat, lng), c.normal, 1e-6f, what + " written again");
    }
}

TEST(Md3, FramesBlendByFractionWithinTheirRange) {
    std::string log;
    const Md3Model m = read(md3Bytes(sampleModel()), log);
    ASSERT_TRUE(m.valid);
    const Md3Surface& s = m.surfaces[0];
    const size_t n = 3;
    const auto at = [&](int32_t frame, size_t v) { return s.positions[frame * n + v]; };
    const auto normalAt = [&](int32_t frame, size_t v) { return s.normals[frame * n + v]; };
    // The expected normal is the weighted sum of the two frames' normals scaled back to length 1.
    // It cannot be used for vertex 2 at a half, where (0, 0, 1) and (0, 0, -1) sum to zero and the
    // scaling would divide by zero.
    const auto mixed = [&](size_t v, float f) {
        const Vec3 a = normalAt(0, v), b = normalAt(1, v);
        const Vec3 sum(a.x * (1 - f) + b.x * f, a.y * (1 - f) + b.y * f, a.z * (1 - f) + b.z * f);
        return sum * (1.0f / std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z));
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The frames and fraction asked, and where between frames 0 and 1 the
    // result must lie.
    const struct {
        int32_t a, b;
        float fraction;
        // The weight of frame 1 in the result. Going from 1 to 0 by 0.25 leaves 0.75 of frame 1.
        // Frame numbers are clamped to 0 and 1, so -7 to 9 acts as 0 to 1 and 5 to 5 as frame 1
        // alone. Fractions are clamped to the range 0 to 1, and a NaN counts as 0.
        float expected;
    } cases[] = {
        {0, 1, 0.0f, 0.0f},    {0, 1, 1.0f, 1.0f},
        {0, 1, 0.5f, 0.5f},    {1, 0, 0.25f, 0.75f},
        {-7, 9, 0.25f, 0.25f}, {0, 1, 3.0f, 1.0f},
        {0, 1, -2.0f, 0.0f},   {0, 1, nan, 0.0f},
        {5, 5, 0.5f, 1.0f},    {INT_MIN, INT_MAX, 1.0f, 1.0f},
    };
    // The outputs start at unequal sizes, one with a stale entry, and are then reused by every
    // case. The blend must replace their contents and set their size itself; appending would fail
    // the size checks.
    std::vector<Vec3> positions = {Vec3(9, 9, 9)}, normals;
    for (const auto& c : cases) {
        const std::string what =
            std::to_string(c.a) + " to " + std::to_string(c.b) + " by " + std::to_string(c.fraction);
        blendMd3Frames(s, c.a, c.b, c.fraction, positions, normals);
        ASSERT_EQ(positions.size(), n) << what;
        ASSERT_EQ(normals.size(), n) << what;
        const float f = c.expected;
        for (size_t v = 0; v < n; ++v) {
            const Vec3 p0 = at(0, v), p1 = at(1, v);
            expectNear(positions[v], Vec3(p0.x + (p1.x - p0.x) * f, p0.y + (p1.y - p0.y) * f, p0.z + (p1.z - p0.z) * f),
                       1e-4f, what + " position " + std::to_string(v));
            const Vec3 nv = normals[v];
            // This also runs for the vertex whose normals cancel out: whatever direction the blend
            // picks there, it must have length 1 and not be zero or NaN.
            EXPECT_NEAR(nv.x * nv.x + nv.y * nv.y + nv.z * nv.z, 1.0f, 1e-4f) << what << " normal " << v;
            // The third vertex's normal turns over: halfway it has no blend.
            if (v == 2 && f == 0.5f) continue;
            expectNear(nv, mixed(v, f), 1e-4f, what + " normal " + std::to_string(v));
        }
    }
    // Halfway between the exact values of the two frames.
    blendMd3Frames(s, 0, 1, 0.5f, positions, normals);
    expectEqual(positions[0], Vec3(1.5f, -2, 0.5f), "halfway");
    // Halfway between (-1, 0, 0) and (0, -1, 0) lies (-0.5, -0.5, 0), which has length sqrt(0.5).
    // Scaled to length 1, both components become -sqrt(0.5).
    expectNear(normals[0], Vec3(-std::sqrt(0.5f), -std::sqrt(0.5f), 0), 1e-4f, "halfway");

    // Both vectors still hold three entries from the call before, so this shows that a surface
    // without frames or vertices clears them.
    blendMd3Frames(Md3Surface(), 0, 1, 0.5f, positions, normals);
    EXPECT_TRUE(positions.empty() && normals.empty());
}

// One patch of the sample file's bytes per case: the line it must print,
// whether the model stays valid, and the surfaces kept.
TEST(Md3, DamagedFilesAreRefusedOrLoseTheDamagedSurfaces) {
    const std::vector<uint8_t> good = md3Bytes(sampleModel());
    const int32_t size = static_cast<int32_t>(good.size());
    const size_t s0 = surfaceAt(good, 0), s1 = surfaceAt(good, 1);
    // Both ends count from their own surface's start, as do the surface's other offsets. The cases
    // add s0 or s1 when they need a position in the file.
    const int32_t end0 = fieldAt(good, s0 + kSurfOfsEnd), end1 = fieldAt(good, s1 + kSurfOfsEnd);
    // The returned patch copies its captures, because it runs in the loop below, long after this
    // call's parameters are gone.
    const auto set = [](size_t at, int32_t value) { return [=](std::vector<uint8_t>& b) { setField(b, at, value); }; };
    const auto name = [](size_t at, const std::string& text) {
        return [=](std::vector<uint8_t>& b) {
            // The whole 64-byte field is cleared first, so a shorter text is followed by NULs and
            // nothing of the old name stays behind it. The text must not be longer than 64 bytes,
            // or it would overwrite the fields after the name.
            std::memset(&b[at], 0, 64);
            std::memcpy(&b[at], text.data(), text.size());
        };
    };
    const std::string full(64, 'x');
    const std::vector<std::string> both = {"first", "second"}, second = {"second"}, first = {"first"}, none;
    // The ranges in the expected lines follow from the record sizes. 1024 frames from byte 108 end
    // at 108 + 1024 * 56 = 57452; 16 tags in 2 frames from 220 end at 220 + 32 * 112 = 3804; 3
    // shaders from 108 at 68 bytes each end at 312; 4096 coordinate pairs from 132 at 8 bytes each
    // end at 32900.
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> patch;
        // Matched as a part of the log, so a case may give just the start of a long message.
        std::string line;  // "" : no line
        bool valid;
        std::vector<std::string> surfaces;
    } cases[] = {
        // The model refused.
        {"cut inside the header", [](std::vector<uint8_t>& b) { b.resize(100); },
         "100 bytes, shorter than the 108-byte header; model not read", false, none},
        {"cut in the second surface", [](std::vector<uint8_t>& b) { b.resize(b.size() - 10); },
         "the header says the file ends at byte " + std::to_string(size) + ", it has " + std::to_string(size - 10) +
             " bytes; model not read",
         false, none},
        {"magic", [](std::vector<uint8_t>& b) { b[3] = '\n'; }, "magic \"IDP?\", not \"IDP3\"; model not read", false,
         none},
        {"version", set(4, 14), "version 14, not 15; model not read", false, none},
        {"no frames", set(kNumFrames, 0), "0 frames, not 1 to 1024; model not read", false, none},
        {"negative frames", set(kNumFrames, -1), "-1 frames, not 1 to 1024; model not read", false, none},
        {"too many frames", set(kNumFrames, 1025), "1025 frames, not 1 to 1024; model not read", false, none},
        {"too many tags", set(kNumTags, 17), "17 tags, not 0 to 16; model not read", false, none},
        {"too many surfaces", set(kNumSurfaces, 33), "33 surfaces, not 0 to 32; model not read", false, none},
        {"end negative", set(kOfsEnd, -1), "the header says the file ends at byte -1", false, none},
        {"frames past the end", set(kOfsFrames, size - 100),
         "frames at bytes " + std::to_string(size - 100) + " to " + std::to_string(size + 12) +
             " lie outside the file's " + std::to_string(size) + " bytes; model not read",
         false, none},
        {"frames before the start", set(kOfsFrames, -4), "frames at bytes -4 to 108 lie outside", false, none},
        {"more frames than the file holds", set(kNumFrames, 1024), "frames at bytes 108 to 57452 lie outside", false,
         none},
        {"tags past the end", set(kOfsTags, size - 111), "tags at bytes " + std::to_string(size - 111), false, none},
        {"more tags than the file holds", set(kNumTags, 16), "tags at bytes 220 to 3804 lie outside", false, none},
        // A surface skipped, the other kept.
        {"surface magic", [=](std::vector<uint8_t>& b) { b[s0] = 'X'; },
         "surface 0 \"first\": magic \"XDP3\", not \"IDP3\"; surface skipped", true, second},
        {"surface frames", set(s0 + kSurfFrames, 1), "surface 0 \"first\": 1 frames, the model has 2; surface skipped",
         true, second},
        {"surface frames huge", set(s1 + kSurfFrames, 1000000000),
         "surface 1 \"second\": 1000000000 frames, the model has 2; surface skipped", true, first},
        {"no vertices", set(s0 + kSurfVerts, 0), "surface 0 \"first\": 0 vertices and 1 triangles; surface skipped",
         true, second},
        {"no triangles", set(s1 + kSurfTriangles, 0), "surface 1 \"second\": 4 vertices and 0 triangles", true, first},
        {"empty surface",
         [=](std::vector<uint8_t>& b) {
             // Having neither vertices nor triangles counts as an empty surface and is dropped
             // without a line. Just one of the two counts being zero is reported as damage, as the
             // cases above show.
             setField(b, s0 + kSurfVerts, 0);
             setField(b, s0 + kSurfTriangles, 0);
         },
         "", true, second},
        {"negative vertices", set(s0 + kSurfVerts, -3), "surface 0 \"first\": -3 vertices and 1 triangles", true,
         second},
        {"too many vertices", set(s1 + kSurfVerts, 4097), "surface 1 \"second\": 4097 vertices, more than 4096", true,
         first},
        {"more vertices than the surface holds", set(s1 + kSurfVerts, 4096),
         "surface 1 \"second\": texture coordinates at bytes 132 to 32900 lie outside the surface's 228 bytes", true,
         first},
        {"too many triangles", set(s0 + kSurfTriangles, 8193), "surface 0 \"first\": 8193 triangles, more than 8192",
         true, second},
        {"too many shaders", set(s0 + kSurfShaders, 257), "surface 0 \"first\": 257 shaders, not 0 to 256", true,
         second},
        {"negative shaders", set(s0 + kSurfShaders, -1), "surface 0 \"first\": -1 shaders, not 0 to 256", true, second},
        {"shaders past the surface", set(s0 + kSurfShaders, 3), "surface 0 \"first\": shaders at bytes 108 to 312",
         true, second},
        {"triangles past the surface", set(s0 + kSurfOfsTriangles, end0 - 4),
         "surface 0 \"first\": triangles at bytes " + std::to_string(end0 - 4), true, second},
        {"texture coordinates before the surface", set(s0 + kSurfOfsSt, -8),
         "surface 0 \"first\": texture coordinates at bytes -8 to 16 lie outside", true, second},
        {"vertices past the surface", set(s1 + kSurfOfsXyz, end1 - 8),
         "surface 1 \"second\": vertices at bytes " + std::to_string(end1 - 8), true, first},
        {"vertices in the next surface", set(s0 + kSurfOfsXyz, end0 - 8), "surface 0 \"first\": vertices at bytes",
         true, second},
        {"index past the vertices", set(s0 + fieldAt(good, s0 + kSurfOfsTriangles) + 8, 3),
         "surface 0 \"first\": triangle 0 names vertex 3 of 3; surface skipped", true, second},
        {"negative index", set(s1 + fieldAt(good, s1 + kSurfOfsTriangles) + 16, -1),
         "surface 1 \"second\": triangle 1 names vertex -1 of 4; surface skipped", true, first},
        {"name unprintable",
         [=](std::vector<uint8_t>& b) {
             // A name is printed when something is wrong with its surface, so the magic is damaged
             // as well. The newline and the 0x7f must each come out as '?'; a raw newline would
             // split the message and break the one-line check below.
             name(s0 + kSurfName, "a\nb\x7f")(b);
             b[s0] = 'X';
         },
         "surface 0 \"a?b?\": magic", true, second},
        // Names that fill their field have no NUL.
        {"name without a NUL", name(s0 + kSurfName, full), "", true, {full, "second"}},
        // The chain of surfaces broken: those from there on not read.
        {"first surface outside", set(kOfsSurfaces, size),
         "surface 0's header at byte " + std::to_string(size) + " lies outside the file's " + std::to_string(size) +
             " bytes; surfaces 0 to 1 not read",
         true, none},
        {"first surface before the start", set(kOfsSurfaces, -1), "surface 0's header at byte -1 lies outside", true,
         none},
        {"a surface more than the file has", set(kNumSurfaces, 3),
         "surface 2's header at byte " + std::to_string(size) + " lies outside the file's " + std::to_string(size) +
             " bytes; surfaces 2 to 2 not read",
         true, both},
        {"surface end inside its header", set(s0 + kSurfOfsEnd, 0),
         "surface 0 \"first\": its end at byte " + std::to_string(s0) + " lies inside its header or past the file's " +
             std::to_string(size) + " bytes; surfaces 0 to 1 not read",
         true, none},
        {"surface end past the file", set(s1 + kSurfOfsEnd, end1 + 1),
         "surface 1 \"second\": its end at byte " + std::to_string(size + 1), true, first},
        {"surface end negative", set(s0 + kSurfOfsEnd, INT_MIN), "surface 0 \"first\": its end at byte", true, none},
        // Sound: no surfaces, tags.
        {"no surfaces", set(kNumSurfaces, 0), "", true, none},
    };
    for (const auto& c : cases) {
        // Every case patches its own copy, so the damage does not add up and the offsets measured
        // on the good file still hold.
        std::vector<uint8_t> bytes = good;
        c.patch(bytes);
        std::string log;
        const Md3Model m = read(bytes, log);
        if (c.line.empty()) {
            EXPECT_EQ(log, "") << c.what;
        } else {
            // Searching backwards from position 0 can match nowhere but at the start, so this
            // checks that the line opens with the prefix and the file's name.
            EXPECT_EQ(log.rfind(std::string("md3 ") + kName + ": ", 0), 0u) << c.what << ": " << log;
            EXPECT_NE(log.find(c.line), std::string::npos) << c.what << ": " << log;
            // Exactly one newline: damage that affects several surfaces, such as a broken chain,
            // must still be summed up in a single line.
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.what << ": " << log;
        }
        EXPECT_EQ(m.valid, c.valid) << c.what;
        std::vector<std::string> kept;
        for (const Md3Surface& s : m.surfaces) kept.push_back(s.name);
        EXPECT_EQ(kept, c.surfaces) << c.what;
        if (!m.valid) {
            // A refused model must come back empty, with no frames or tags that were read before
            // the problem was found.
            EXPECT_TRUE(m.frames.empty() && m.tags.empty() && m.surfaces.empty()) << c.what;
        } else {
            // Losing surfaces, even both of them, must leave the model's two frames and four tags
            // in place.
            EXPECT_EQ(m.frames.size(), 2u) << c.what;
            EXPECT_EQ(m.tags.size(), 4u) << c.what;
        }
    }
}

// Counts of a billion and a 100 MB file: one line each, quickly, and no
// allocation larger than a small model's.
TEST(Md3, HugeClaimsAreRefusedWithoutReadingOrAllocatingFromThem) {
    const std::vector<uint8_t> good = md3Bytes(sampleModel());
    const size_t s0 = surfaceAt(good, 0);
    const struct {
        size_t at;
        int32_t value;
        // Some of the ends do not fit in an int32_t. The vertices claimed at 2147483647 take 3 * 2
        // * 8 = 48 bytes and so end at 2147483695; added in 32 bits the sum would wrap to a
        // negative number and the message would not match.
        std::string line;
    } cases[] = {
        {kNumFrames, 1000000000, "1000000000 frames, not 1 to 1024; model not read"},
        {kNumTags, 1000000000, "1000000000 tags, not 0 to 16; model not read"},
        {kNumSurfaces, INT_MAX, "2147483647 surfaces, not 0 to 32; model not read"},
        {kOfsTags, INT_MAX, "tags at bytes 2147483647 to " + std::to_string(int64_t(INT_MAX) + 4 * 112)},
        {s0 + kSurfVerts, INT_MAX, "2147483647 vertices, more than 4096; surface skipped"},
        {s0 + kSurfTriangles, INT_MAX, "2147483647 triangles, more than 8192; surface skipped"},
        {s0 + kSurfShaders, 1000000000, "1000000000 shaders, not 0 to 256; surface skipped"},
        {s0 + kSurfOfsXyz, INT_MAX, "vertices at bytes 2147483647 to 2147483695 lie outside"},
        {s0 + kSurfOfsEnd, INT_MAX, "\"first\": its end at byte " + std::to_string(s0 + size_t(INT_MAX))},
    };
    std::vector<std::vector<uint8_t>> files;
    std::vector<std::string> lines;
    files.emplace_back(size_t(100) * 1024 * 1024, 0);
    // A good file at the front of the 100 MB leaves the size as the one thing to object to. Had
    // the buffer been all zeros, the magic would be wrong too.
    std::memcpy(files.back().data(), good.data(), good.size());
    lines.push_back("104857600 bytes, more than the 16777216 a model may have; model not read");
    for (const auto& c : cases) {
        files.push_back(good);
        setField(files.back(), c.at, c.value);
        lines.push_back(c.line);
    }

    // The files, the expected lines and these streams are all built before tracking starts, so
    // their own allocations, one of them 100 MB, are not measured.
    std::vector<std::ostringstream> logs(files.size());
    largestAllocation = 0;
    const auto started = std::chrono::steady_clock::now();
    tracking = true;
    for (size_t i = 0; i < files.size(); ++i) readMd3(files[i], kName, logs[i]);
    tracking = false;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 1.0);
    // The limit covers whatever is allocated during the calls, which includes the growth of the
    // log streams as well as the model's vectors. An allocation sized from one of the claimed
    // counts would go far past it.
    EXPECT_LT(largestAllocation, 4096u);
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string log = logs[i].str();
        EXPECT_NE(log.find(lines[i]), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
}

// The free game's data, where it is installed (scripts/install-game-data.sh).
const char* const kGameDir = "/usr/share/games/openarena/baseoa";

// Walks the folders depth first and adds to names, which is never cleared here. An entry that is
// neither a .md3 name nor an existing file is taken for a folder and searched in turn; other files
// are passed over.
void collectModels(const std::string& dir, std::vector<std::string>& names) {
    for (const std::string& entry : vfsListFolder(dir)) {
        const std::string name = dir + "/" + entry;
        // The lower-case copy serves the comparison alone, so that an ending like .MD3 matches
        // too. The name kept for reading has its original spelling.
        std::string lower = name;
        // tolower is undefined for negative values other than EOF, and a plain char above 127 may
        // be negative, hence the cast to unsigned char first.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The size check comes first because size() - 4 would wrap around for a shorter name.
        if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".md3") == 0)
            names.push_back(name);
        else if (!vfsFileExists(name))
            collectModels(name, names);
    }
}

// Shuts the file system down however the test ends. A failed ASSERT returns from the middle of the
// test body, where a plain call at the end would be skipped.
struct SearchPath {
    ~SearchPath() { vfsShutdown(); }
};

// Every model of the game reads without a line, and its stored normals face
// the way its triangles do (wound clockwise seen from outside): read with the
// normal's two bytes the other way round, most would not.
TEST(Md3, TheGameModelsReadCleanlyWithNormalsThatAgreeWithTheirTriangles) {
    if (!std::filesystem::is_directory(kGameDir)) GTEST_SKIP() << kGameDir << " is not installed";
    std::string error;
    ASSERT_TRUE(vfsInit(nullptr, error)) << error;
    // Declared after vfsInit has succeeded, so the shutdown is paired with a completed start, and
    // before the mount, so a failed mount is cleaned up too.
    SearchPath searchPath;
    std::ostringstream mountLog;
    ASSERT_TRUE(vfsAddGameFolder(kGameDir, mountLog, error)) << error;
    std::vector<std::string> names;
    collectModels("models", names);
    ASSERT_FALSE(names.empty());
    int64_t counted = 0, agreeing = 0;
    for (const std::string& name : names) {
        std::vector<uint8_t> bytes;
        ASSERT_EQ(vfsReadFile(name, bytes, kMd3MaxFileBytes), VfsStatus::Ok) << name;
        std::string log;
        const Md3Model m = read(bytes, log);
        EXPECT_TRUE(m.valid) << name;
        EXPECT_EQ(log, "") << name;
        for (const Md3Surface& s : m.surfaces) {
            // One sum per vertex, starting at zero. The triangle indices are below vertexCount, so
            // positions and normals looked up with them belong to frame 0, the one frame compared
            // here.
            std::vector<Vec3> faces(static_cast<size_t>(s.vertexCount));
            for (size_t i = 0; i < s.indices.size(); i += 3) {
                const Vec3 a = s.positions[s.indices[i]], b = s.positions[s.indices[i + 1]],
                           c = s.positions[s.indices[i + 2]];
                // For a = (0, 0, 0), b = (0, 1, 0), c = (1, 0, 0), clockwise seen from +z, u is
                // (0, 1, 0) and v is (1, 0, 0), and v x u gives (0, 0, 1), towards the viewer. The
                // result is not scaled: its length is twice the triangle's area, so larger
                // triangles weigh more in the sums.
                const Vec3 u(b.x - a.x, b.y - a.y, b.z - a.z), v(c.x - a.x, c.y - a.y, c.z - a.z);
                // Clockwise: the outward side is (c - a) x (b - a).
                const Vec3 out(v.y * u.z - v.z * u.y, v.z * u.x - v.x * u.z, v.x * u.y - v.y * u.x);
                for (int k = 0; k < 3; ++k) {
                    Vec3& f = faces[s.indices[i + k]];
                    f = Vec3(f.x + out.x, f.y + out.y, f.z + out.z);
                }
            }
            for (size_t v = 0; v < faces.size(); ++v) {
                const Vec3 f = faces[v], n = s.normals[v];
                const float length = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
                // Vertices that no triangle uses, or whose triangles have no area or cancel out,
                // have no direction to compare. Skipping them also keeps the division below away
                // from zero.
                if (length < 1e-6f) continue;
                ++counted;
                // The comparison adds 1 or 0. Dividing by the length of f alone is enough because
                // the stored normal already has length 1, so the value is the cosine of the angle
                // between them; above 0.8 means within about 37 degrees.
                agreeing += (f.x * n.x + f.y * n.y + f.z * n.z) / length > 0.8f;
            }
        }
    }
    // The comparison is strict, so if every vertex had been skipped, 0 > 0 would fail the test
    // instead of letting it pass with nothing checked.
    EXPECT_GT(agreeing, counted * 3 / 4) << agreeing << " of " << counted << " vertices in " << names.size()
                                         << " models";
}

}  // namespace
