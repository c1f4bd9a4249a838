// The game's animated models (.md3, "IDP3" version 15), read from a file's
// bytes into plain arrays, without GL: items are drawn with them, and tests
// and the fuzzer feed the reader any bytes.
//
// Every count and offset in the file is the file's word. The reader checks
// each against the format's usual bounds and the file's size (in 64 bits)
// before it reads or allocates anything from it, and prints one line on
// `log` per problem, naming the file:
//  - the model is refused (valid false, nothing kept) when the file is larger
//    than kMd3MaxFileBytes, shorter than its header, has another magic or
//    version, has no frames or more frames, tags or surfaces than the bounds
//    below, a header end past the file's, or frames or tags outside the file;
//  - a damaged surface is skipped and the others kept: another magic, a frame
//    count unlike the model's, no vertices but triangles or the reverse,
//    counts over the bounds, an array outside the surface, a triangle naming
//    a vertex the surface does not have; an empty surface (no vertices, no
//    triangles, as in the game's teleporter) is left out without a line;
//  - a surface whose header or end lies outside the file ends the chain of
//    surfaces (each starts where the one before ends): it and those after it
//    are not read, those before are kept.
// A surface's arrays must lie inside the surface (from its start to its
// ofs_end), as the game's tools write them, so no two surfaces share bytes
// and what is decoded stays within a few times the file's size.
//
// A model that is valid keeps these promises, so drawing code need not check:
// at least one frame; tags.size() == frames.size() * tagsPerFrame; every
// surface has frameCount == frames.size(), 1 <= vertexCount, at least one
// triangle, every index below vertexCount, st of 2 * vertexCount, positions
// and normals of frameCount * vertexCount. A valid model may have no
// surfaces (tag-only models, like the weapons' hand models).
//
// Triangles wind clockwise seen from the side their normals face.
//
// Callers that read the file through the search path pass kMd3MaxFileBytes
// as vfsReadFile's cap, so a huge file is refused (TooLarge) before it is
// read; the reader's own size check is for bytes from anywhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "math/math3d.h"

constexpr size_t kMd3MaxFileBytes = size_t(16) * 1024 * 1024;
// The format's usual bounds: models made for the game stay within them.
constexpr int32_t kMd3MaxFrames = 1024;
constexpr int32_t kMd3MaxTags = 16;
constexpr int32_t kMd3MaxSurfaces = 32;
constexpr int32_t kMd3MaxShaders = 256;
constexpr int32_t kMd3MaxVertices = 4096;
constexpr int32_t kMd3MaxTriangles = 8192;
constexpr int32_t kMd3Version = 15;
// 1 / 64 unit per step of the stored shorts.
constexpr float kMd3PositionScale = 1.0f / 64.0f;

struct Md3Frame {
    Vec3 mins, maxs;  // the frame's bounding box, in level units
    Vec3 origin;
    float radius = 0.0f;
    std::string name;  // up to 15 characters: the field's first NUL or its end
};

// A named point with axes that other models attach to (a weapon's barrel, a
// flash); one set per frame.
struct Md3Tag {
    std::string name;  // up to 64 characters
    Vec3 origin;
    Vec3 axis[3];
};

struct Md3Surface {
    std::string name;
    std::string shader;  // the first shader record's name: a game shader or an image path; "" when none
    int32_t frameCount = 0;
    int32_t vertexCount = 0;
    std::vector<uint32_t> indices;  // triangles, three indices each, every one below vertexCount
    std::vector<float> st;          // s, t per vertex
    // frameCount * vertexCount each, frame after frame: positions in level
    // units, unit normals.
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
};

struct Md3Model {
    bool valid = false;  // false: refused, every array empty
    std::string name;    // the name stored in the header (up to 64 characters)
    std::vector<Md3Frame> frames;
    int32_t tagsPerFrame = 0;
    std::vector<Md3Tag> tags;  // frame after frame: tag t of frame f is tags[f * tagsPerFrame + t]
    std::vector<Md3Surface> surfaces;
};

// Reads an md3 file's bytes; `name` is the file's name in the log lines.
Md3Model readMd3(const std::vector<uint8_t>& bytes, const std::string& name, std::ostream& log);

// The unit normal that a vertex's two stored bytes give: each byte is an
// angle of byte × 360 / 256 degrees, normal = (cos lat · sin lng,
// sin lat · sin lng, cos lng). The vertex stores them as the 16-bit
// little-endian value lat << 8 | lng: its byte 6 is lng, byte 7 lat (the
// game's models agree with their triangles only when read so).
Vec3 md3Normal(uint8_t lat, uint8_t lng);

// A surface's positions and normals between two frames: frame a blended
// towards frame b by fraction (0: a, 1: b; clamped to 0..1, NaN as 0).
// Frame numbers are clamped into 0 .. frameCount - 1, so an animation clock
// past the last frame holds it. Normals are blended, then made unit length
// again. positions and normals are resized to vertexCount (reused, so a
// caller that keeps them allocates nothing per frame); a surface without
// frames or vertices gives empty arrays.
void blendMd3Frames(const Md3Surface& surface, int32_t a, int32_t b, float fraction, std::vector<Vec3>& positions,
                    std::vector<Vec3>& normals);
