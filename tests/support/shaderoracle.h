// The arithmetic of a game shader on the CPU: waves, texture coordinates,
// stage colours, blending, deformations and fog. Each function is written
// step for step like the GLSL that gameshaders/shaderprogram.cpp generates,
// so a test can compare a CPU evaluation with what the GPU drew; the
// generator does not call these (it emits text), the tests tie the two. The
// few evaluations the viewer makes itself (animFrame, stageTexGen,
// deformSpreadFactor) are the library's, gameshaders/shadereval.h.
//
// No GL here, nothing allocated. Every function takes any number, NaN and
// infinities included, and returns a finite result where the GLSL would.
#pragma once

#include "gameshaders/shadereval.h"
#include "math/math3d.h"

struct TexCoord {
    float s = 0.0f, t = 0.0f;
};

struct Colour {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

// What a fragment knows of the surface under it (interpolated attributes).
struct SurfacePoint {
    Vec3 position;  // world
    Vec3 normal;    // world, unit length
    TexCoord base;
    TexCoord lightmap;
    Colour vertex;  // the vertex colour, 0..1
};

// x - floor(x), as GLSL's fract.
float fractOf(float x);

// base + amp * f(frac(phase + extraPhase + time * freq)). Noise is a sum of
// three sines whose frequencies are multiples of 1/8, read over the unwrapped
// argument modulo 8: smooth everywhere, within -1..1, and the same in GLSL.
float waveValue(const Wave& wave, float time, float extraPhase = 0.0f);
// The shape alone, for a position within the cycle (noise: any argument).
float waveShape(WaveFunc func, float x);

// tcGen. Environment: r = the direction to the eye reflected on the normal,
// s = 0.5 + 0.5 r.y, t = 0.5 - 0.5 r.z.
TexCoord generateTexCoord(const ShaderStage& stage, const SurfacePoint& point, const Vec3& eye);

// One tcMod. Scroll adds fract(speed * time); rotate turns about (0.5, 0.5)
// by -deg * time degrees (the angle taken modulo 360 first); stretch scales
// about (0.5, 0.5) by 1 / wave, the wave kept at least 1/1024 away from 0;
// turb reads the world position.
TexCoord applyTexMod(const TexMod& mod, TexCoord st, const Vec3& position, float time);

// tcGen, then every tcMod in order.
TexCoord stageTexCoord(const ShaderStage& stage, const SurfacePoint& point, const Vec3& eye, float time);

// The coordinates of a cloud layer: where the ray from the eye along dir
// meets a dome of radius kSkyDomeRadius whose top is cloudHeight (clamped to
// 8..kSkyDomeRadius) above the eye, its x and y over kSkyDomeRadius.
constexpr float kSkyDomeRadius = 1024.0f;
TexCoord skyDomeCoord(const Vec3& dir, float cloudHeight);

// The far box face a direction looks at (0 rt, 1 lf, 2 bk, 3 ft, 4 up,
// 5 dn, as the sampler names "skyRt" ... "skyDn"), with its coordinates.
// Side faces have +Z as the image's up; up and dn are seen as if the head
// turned up or down from facing ft (+X): their image's right is -Y, and the
// image's up is -X on up, +X on dn.
int skyBoxFace(const Vec3& dir, TexCoord* st);

// A stage's colour from its texel: texel (a $lightmap texel doubled, capped
// at 1) times rgbGen, alpha times alphaGen, clamped to 0..1.
Colour stageColour(const ShaderStage& stage, const Colour& texel, const Colour& vertex, float time);

// One GL blend factor for a source s over a destination d (per channel).
Colour blendFactorValue(BlendFactor factor, const Colour& s, const Colour& d);
// s * src + d * dst, clamped to 0..1 as a framebuffer stores it.
Colour blendColours(BlendFactor src, BlendFactor dst, const Colour& s, const Colour& d);

bool alphaTestPasses(AlphaTest test, float alpha);

// A folded pass on the CPU: the pass's stages from their texels (texels[i]
// for stage pass.firstStage + i; a missing one reads white). The first stage
// replaces start unless it is the sky variant, where every stage blends with
// its own factors onto the far box colour given as start. discarded: the
// first stage failed its alpha test (the GPU would draw nothing).
struct FoldResult {
    bool discarded = false;
    Colour colour;
};
FoldResult foldStages(const GameShader& shader, int firstStage, int stageCount, const Colour* texels,
                      int texelCount, const Colour& vertex, float time, bool sky = false,
                      const Colour& start = Colour{0.0f, 0.0f, 0.0f, 1.0f});

// The offset deformVertexes wave / move give a vertex; zero for the others.
Vec3 deformOffset(const Deform& deform, const Vec3& position, const Vec3& normal, float time);

// The length of the segment eye -> point inside the convex volume bounded by
// planes (n.xyz, d; inside where dot(n, p) <= d), over fullDistance (above
// 0, as a shader's description holds it), clamped to 0..1.
float fogFactor(const float (*planes)[4], int planeCount, const Vec3& eye, const Vec3& point,
                float fullDistance);
