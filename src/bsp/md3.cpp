/*
 * Decodes a model file's bytes into plain arrays and blends a surface between two of its frames.
 * readMd3 checks the header, then the frame and tag ranges, and copies those before it walks the
 * chain of surfaces, handing each one's byte range to readSurface. A problem in the header, frames
 * or tags returns a model with valid still false; a problem in a surface costs that surface or the
 * rest of the chain. The small byte helpers check no bounds themselves, so a size test has to come
 * before each use. blendMd3Frames needs only a decoded surface, not the file.
 */
#include "bsp/md3.h"

#include <cmath>
#include <cstring>

namespace {

// Sizes of the file's records.
constexpr int64_t kHeaderBytes = 108;
// Two box corners, an origin (12 bytes each), a radius (4) and a 16-byte name: 36 + 4 + 16 = 56.
constexpr int64_t kFrameBytes = 56;
// A 64-byte name, an origin and three axes: 64 + 12 + 3 * 12 = 112.
constexpr int64_t kTagBytes = 112;
constexpr int64_t kSurfaceHeaderBytes = 108;
constexpr int64_t kShaderBytes = 68;
constexpr int64_t kTriangleBytes = 12;
constexpr int64_t kStBytes = 8;
// Three 16-bit coordinates, then the two bytes of the normal.
constexpr int64_t kVertexBytes = 8;

// The file is little-endian whatever the machine is.
uint32_t u32At(const uint8_t* p) {
    // Each byte is widened before its shift: as a plain int, a last byte of 0x80 or more shifted
    // by 24 would not fit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The bits are copied rather than converted, so FF FF FF FF reads as -1 and a negative count or
// offset shows up as negative in the checks.
int32_t i32At(const uint8_t* p) {
    const uint32_t u = u32At(p);
    int32_t value;
    std::memcpy(&value, &u, sizeof value);
    return value;
}

// Bytes C0 FF give 0xFFC0, which is -64, or -1 unit once scaled by kMd3PositionScale.
int16_t i16At(const uint8_t* p) {
    const uint16_t u = static_cast<uint16_t>(p[0] | p[1] << 8);
    int16_t value;
    std::memcpy(&value, &u, sizeof value);
    return value;
}

float f32At(const uint8_t* p) {
    const uint32_t u = u32At(p);
    float value;
    std::memcpy(&value, &u, sizeof value);
    return value;
}

Vec3 vec3At(const uint8_t* p) { return Vec3(f32At(p), f32At(p + 4), f32At(p + 8)); }

// A name field need not end in a NUL: it ends at the first one or at the
// field's end.
std::string nameAt(const uint8_t* p, size_t field) {
    // The search stops at the field's end, so the caller must have checked that the whole field
    // lies in the file; a 64-byte field without a NUL gives a 64-character name.
    const void* nul = std::memchr(p, 0, field);
    return std::string(reinterpret_cast<const char*>(p),
                       nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : field);
}

// Names come from the file: shown with anything unprintable as '?', so a
// message stays one line.
std::string printable(const std::string& text) {
    std::string shown = text;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
    return shown;
}

// Whether `count` records of `bytes` bytes each, from `offset` on, end at or
// before `end`. Counts are bounded before this is asked and offsets are
// 32-bit, so the 64-bit sums cannot overflow.
bool fits(int64_t offset, int64_t count, int64_t bytes, int64_t end) {
    // A range that ends exactly at `end` fits: one 108-byte header at offset 100 fits 208 bytes
    // but not 207. With a count of 0 the offset must still lie in 0 .. end.
    return offset >= 0 && count >= 0 && offset + count * bytes <= end;
}

bool magicIs(const uint8_t* p) { return std::memcmp(p, "IDP3", 4) == 0; }

// Checks and reads the surface whose bytes are [start, end) of the file;
// false with the reason in `problem` when it is damaged, false with no
// reason when it is empty.
bool readSurface(const uint8_t* file, int64_t start, int64_t end, int32_t modelFrames, Md3Surface& s,
                 std::string& problem) {
    // Offsets in a surface count from its own start, so they are added to h and checked against
    // the surface's size, not the file's. The caller has made sure that the 108 header bytes are
    // there.
    const uint8_t* h = file + start;
    const int32_t numFrames = i32At(h + 72);
    const int32_t numShaders = i32At(h + 76);
    const int32_t numVerts = i32At(h + 80);
    const int32_t numTriangles = i32At(h + 84);
    const int32_t ofsTriangles = i32At(h + 88);
    const int32_t ofsShaders = i32At(h + 92);
    const int32_t ofsSt = i32At(h + 96);
    const int32_t ofsXyzNormal = i32At(h + 100);
    const int64_t size = end - start;
    const auto count = [&](const char* what, int32_t n, int32_t bound) {
        problem = std::to_string(n) + " " + what + ", more than " + std::to_string(bound);
    };
    const auto outside = [&](const char* what, int32_t offset, int64_t n, int64_t bytes) {
        problem = std::string(what) + " at bytes " + std::to_string(offset) + " to " +
                  std::to_string(offset + n * bytes) + " lie outside the surface's " + std::to_string(size) + " bytes";
    };
    // The first test that fails gives the reason. The count limits come before the range tests
    // because fits multiplies the counts. numFrames needs no limit of its own: it must equal the
    // model's, which readMd3 has already bounded.
    if (!magicIs(h)) {
        problem = "magic \"" + printable(std::string(reinterpret_cast<const char*>(h), 4)) + "\", not \"IDP3\"";
    } else if (numFrames != modelFrames) {
        problem = std::to_string(numFrames) + " frames, the model has " + std::to_string(modelFrames);
    } else if (numVerts == 0 && numTriangles == 0) {
        // Empty surfaces occur in the game's own models (the teleporter's
        // tube): nothing to draw, nothing damaged, so no line.
        return false;
    } else if (numVerts <= 0 || numTriangles <= 0) {
        // Both being zero was taken above, so this catches a negative count or just one zero, such
        // as 3 vertices and 0 triangles.
        problem = std::to_string(numVerts) + " vertices and " + std::to_string(numTriangles) + " triangles";
    } else if (numVerts > kMd3MaxVertices) {
        count("vertices", numVerts, kMd3MaxVertices);
    } else if (numTriangles > kMd3MaxTriangles) {
        count("triangles", numTriangles, kMd3MaxTriangles);
    } else if (numShaders < 0 || numShaders > kMd3MaxShaders) {
        problem = std::to_string(numShaders) + " shaders, not 0 to " + std::to_string(kMd3MaxShaders);
    } else if (!fits(ofsShaders, numShaders, kShaderBytes, size)) {
        outside("shaders", ofsShaders, numShaders, kShaderBytes);
    } else if (!fits(ofsTriangles, numTriangles, kTriangleBytes, size)) {
        outside("triangles", ofsTriangles, numTriangles, kTriangleBytes);
    } else if (!fits(ofsSt, numVerts, kStBytes, size)) {
        outside("texture coordinates", ofsSt, numVerts, kStBytes);
    } else if (!fits(ofsXyzNormal, int64_t(numFrames) * numVerts, kVertexBytes, size)) {
        // Each frame stores all the vertices anew. At the limits that is 1024 * 4096 * 8 bytes,
        // about 33.5 million and more than kMd3MaxFileBytes, so for large surfaces this range test
        // is the tighter limit.
        outside("vertices", ofsXyzNormal, int64_t(numFrames) * numVerts, kVertexBytes);
    }
    if (!problem.empty()) return false;

    const uint8_t* triangles = h + ofsTriangles;
    // All indices are checked before anything is written to s, so a surface refused here leaves s
    // as it was. Drawing code relies on this check and does not repeat it.
    for (int32_t i = 0; i < 3 * numTriangles; ++i) {
        const int32_t index = i32At(triangles + 4 * i);
        if (index < 0 || index >= numVerts) {
            // Three indices make a triangle, so i = 7 is reported as triangle 2.
            problem = "triangle " + std::to_string(i / 3) + " names vertex " + std::to_string(index) + " of " +
                      std::to_string(numVerts);
            return false;
        }
    }

    s.name = nameAt(h + 4, 64);
    // Only the first shader record is used, though the range of all of them was checked.
    s.shader = numShaders > 0 ? nameAt(h + ofsShaders, 64) : std::string();
    s.frameCount = numFrames;
    s.vertexCount = numVerts;
    s.indices.resize(size_t(3) * numTriangles);
    // Reading the indices as unsigned gives the values checked above, since none is negative.
    for (size_t i = 0; i < s.indices.size(); ++i) s.indices[i] = u32At(triangles + 4 * i);
    s.st.resize(size_t(2) * numVerts);
    for (size_t i = 0; i < s.st.size(); ++i) s.st[i] = f32At(h + ofsSt + 4 * i);
    // Vertex v of frame f lands at f * numVerts + v, the order blendMd3Frames counts on: with 100
    // vertices, frame 2 starts at element 200.
    const size_t vertices = size_t(numFrames) * size_t(numVerts);
    s.positions.resize(vertices);
    s.normals.resize(vertices);
    for (size_t i = 0; i < vertices; ++i) {
        const uint8_t* v = h + ofsXyzNormal + kVertexBytes * i;
        // A signed short scaled by 1 / 64 spans -512 to just under 512 units.
        s.positions[i] =
            Vec3(i16At(v) * kMd3PositionScale, i16At(v + 2) * kMd3PositionScale, i16At(v + 4) * kMd3PositionScale);
        // The normal is stored as the 16-bit value lat << 8 | lng, so lng
        // comes first in the file: the game's models agree with their own
        // triangles only when read this way.
        s.normals[i] = md3Normal(v[7], v[6]);
    }
    return true;
}

}  // namespace

Vec3 md3Normal(uint8_t lat, uint8_t lng) {
    // 256 steps make a full turn, so 64 is 90 degrees: lat 0, lng 64 gives about (1, 0, 0), and
    // lng 0 gives (0, 0, 1) whatever lat is.
    const float step = 2.0f * 3.14159265358979f / 256.0f;
    const float a = lat * step, b = lng * step;
    return Vec3(std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b));
}

Md3Model readMd3(const std::vector<uint8_t>& bytes, const std::string& name, std::ostream& log) {
    Md3Model model;
    const int64_t size = static_cast<int64_t>(bytes.size());
    // Starts a log line with the file's name. The refusals below all happen before the model is
    // filled, so the model they return is empty.
    const auto line = [&]() -> std::ostream& { return log << "md3 " << name << ": "; };
    const char* const refused = "; model not read";
    if (bytes.size() > kMd3MaxFileBytes) {
        line() << bytes.size() << " bytes, more than the " << kMd3MaxFileBytes << " a model may have" << refused
               << std::endl;
        return model;
    }
    // The fixed header offsets read below go up to byte 107, so this test must come before them.
    if (size < kHeaderBytes) {
        line() << size << " bytes, shorter than the " << kHeaderBytes << "-byte header" << refused << std::endl;
        return model;
    }
    const uint8_t* file = bytes.data();
    if (!magicIs(file)) {
        line() << "magic \"" << printable(std::string(reinterpret_cast<const char*>(file), 4)) << "\", not \"IDP3\""
               << refused << std::endl;
        return model;
    }
    const int32_t version = i32At(file + 4);
    const int32_t numFrames = i32At(file + 76);
    const int32_t numTags = i32At(file + 80);
    const int32_t numSurfaces = i32At(file + 84);
    const int32_t ofsFrames = i32At(file + 92);
    const int32_t ofsTags = i32At(file + 96);
    const int32_t ofsSurfaces = i32At(file + 100);
    const int32_t ofsEnd = i32At(file + 104);
    // Prints the refusal itself. The calls below are joined with ||, so the first count out of
    // range stops the rest and only one line is printed.
    const auto bounded = [&](const char* what, int32_t n, int32_t low, int32_t high) {
        if (n >= low && n <= high) return true;
        line() << n << " " << what << ", not " << low << " to " << high << refused << std::endl;
        return false;
    };
    if (version != kMd3Version) {
        line() << "version " << version << ", not " << kMd3Version << refused << std::endl;
        return model;
    }
    if (!bounded("frames", numFrames, 1, kMd3MaxFrames) || !bounded("tags", numTags, 0, kMd3MaxTags) ||
        !bounded("surfaces", numSurfaces, 0, kMd3MaxSurfaces))
        return model;
    // The stated end may come before the real one; the range tests below use the real size.
    if (ofsEnd < 0 || ofsEnd > size) {
        line() << "the header says the file ends at byte " << ofsEnd << ", it has " << size << " bytes" << refused
               << std::endl;
        return model;
    }
    if (!fits(ofsFrames, numFrames, kFrameBytes, size)) {
        line() << "frames at bytes " << ofsFrames << " to " << ofsFrames + numFrames * kFrameBytes
               << " lie outside the file's " << size << " bytes" << refused << std::endl;
        return model;
    }
    const int64_t tagCount = int64_t(numFrames) * numTags;
    if (!fits(ofsTags, tagCount, kTagBytes, size)) {
        line() << "tags at bytes " << ofsTags << " to " << ofsTags + tagCount * kTagBytes << " lie outside the file's "
               << size << " bytes" << refused << std::endl;
        return model;
    }

    model.name = nameAt(file + 8, 64);
    // Allocated only after the range test, so a false count cannot ask for more frames than the
    // file has bytes for.
    model.frames.resize(static_cast<size_t>(numFrames));
    for (int32_t f = 0; f < numFrames; ++f) {
        const uint8_t* p = file + ofsFrames + kFrameBytes * f;
        Md3Frame& frame = model.frames[f];
        frame.mins = vec3At(p);
        frame.maxs = vec3At(p + 12);
        frame.origin = vec3At(p + 24);
        frame.radius = f32At(p + 36);
        frame.name = nameAt(p + 40, 16);
    }
    model.tagsPerFrame = numTags;
    model.tags.resize(static_cast<size_t>(tagCount));
    for (int64_t t = 0; t < tagCount; ++t) {
        const uint8_t* p = file + ofsTags + kTagBytes * t;
        Md3Tag& tag = model.tags[t];
        tag.name = nameAt(p, 64);
        tag.origin = vec3At(p + 64);
        // The three axes follow the origin at bytes 76, 88 and 100, ending the record at 112.
        for (int k = 0; k < 3; ++k) tag.axis[k] = vec3At(p + 76 + 12 * k);
    }

    int64_t start = ofsSurfaces;
    for (int32_t i = 0; i < numSurfaces; ++i) {
        // The header must lie in the file before its end field at byte 104 or its name can be
        // read.
        if (!fits(start, 1, kSurfaceHeaderBytes, size)) {
            line() << "surface " << i << "'s header at byte " << start << " lies outside the file's " << size
                   << " bytes; surfaces " << i << " to " << numSurfaces - 1 << " not read" << std::endl;
            break;
        }
        const int32_t surfaceEnd = i32At(file + start + 104);
        const std::string surfaceName = printable(nameAt(file + start + 4, 64));
        // An end of at least 108 also makes each step go forward; zero or a negative value would
        // keep the walk in place or send it back. Without a usable end the next surface cannot be
        // found, so the walk stops.
        if (surfaceEnd < kSurfaceHeaderBytes || start + surfaceEnd > size) {
            line() << "surface " << i << " \"" << surfaceName << "\": its end at byte " << start + surfaceEnd
                   << " lies inside its header or past the file's " << size << " bytes; surfaces " << i << " to "
                   << numSurfaces - 1 << " not read" << std::endl;
            break;
        }
        Md3Surface surface;
        std::string problem;
        // False with an empty problem means an empty surface, which is dropped without a line.
        if (readSurface(file, start, start + surfaceEnd, numFrames, surface, problem))
            model.surfaces.push_back(std::move(surface));
        else if (!problem.empty())
            line() << "surface " << i << " \"" << surfaceName << "\": " << problem << "; surface skipped" << std::endl;
        // Also done for a skipped surface, whose end was sound: a surface at byte 500 with end 300
        // puts the next at 800.
        start += surfaceEnd;
    }
    // Set even when surfaces were skipped or the chain broke off; valid vouches only for what was
    // kept.
    model.valid = true;
    return model;
}

void blendMd3Frames(const Md3Surface& surface, int32_t a, int32_t b, float fraction, std::vector<Vec3>& positions,
                    std::vector<Vec3>& normals) {
    const size_t n = surface.vertexCount > 0 && surface.frameCount > 0 ? size_t(surface.vertexCount) : 0;
    const size_t stored = size_t(surface.frameCount > 0 ? surface.frameCount : 0) * n;
    // A surface that was not read keeps no promise about its arrays.
    const bool sound = stored > 0 && surface.positions.size() == stored && surface.normals.size() == stored;
    // Resized before the early return, so a caller that reuses its arrays gets empty ones, not the
    // last surface's data.
    positions.resize(sound ? n : 0);
    normals.resize(sound ? n : 0);
    if (!sound) return;
    // Needs at least one frame, which the return above ensures.
    const auto clampFrame = [&](int32_t f) { return f < 0 ? 0 : f >= surface.frameCount ? surface.frameCount - 1 : f; };
    // NaN fails the first comparison and so becomes 0.
    const float t = fraction > 0.0f ? (fraction < 1.0f ? fraction : 1.0f) : 0.0f;
    const Vec3* pa = surface.positions.data() + size_t(clampFrame(a)) * n;
    const Vec3* pb = surface.positions.data() + size_t(clampFrame(b)) * n;
    const Vec3* na = surface.normals.data() + size_t(clampFrame(a)) * n;
    const Vec3* nb = surface.normals.data() + size_t(clampFrame(b)) * n;
    const float s = 1.0f - t;
    for (size_t i = 0; i < n; ++i) {
        positions[i] = Vec3(s * pa[i].x + t * pb[i].x, s * pa[i].y + t * pb[i].y, s * pa[i].z + t * pb[i].z);
        // Blending shortens normals: two at right angles give a length of about 0.71 halfway,
        // hence the rescaling below.
        const Vec3 m(s * na[i].x + t * nb[i].x, s * na[i].y + t * nb[i].y, s * na[i].z + t * nb[i].z);
        const float length = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
        // Opposite normals blend to nothing halfway: the nearer frame's stands.
        normals[i] = length > 1e-6f ? m * (1.0f / length) : (t < 0.5f ? na[i] : nb[i]);
    }
}
