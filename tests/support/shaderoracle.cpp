/*
 * Evaluates shader stages in plain float arithmetic, so that a test can predict a pixel.
 * stageTexCoord makes a coordinate with generateTexCoord and passes it through applyTexMod once
 * per modifier. foldStages takes texels the caller has already sampled, colours each with
 * stageColour, tests its alpha and blends it over the running result. waveValue drives the
 * animated colours, coordinates and deformations alike. Nothing is kept between calls: time, eye
 * and surface come in as arguments.
 */
#include "shaderoracle.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.283185307f;

float clamp01(float v) {
    // NaN reads as 0, as GLSL's clamp does on this driver for the cases we
    // compare (finite inputs only reach it from finite uniforms).
    if (!(v > 0.0f)) return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

Colour clampColour(const Colour& c) {
    return Colour{clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a)};
}

float dot3(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 sub3(const Vec3& a, const Vec3& b) {
    return Vec3(a.x - b.x, a.y - b.y, a.z - b.z);
}

float length3(const Vec3& v) {
    return std::sqrt(dot3(v, v));
}

// GLSL's mod(x, y) = x - y * floor(x / y).
float glslMod(float x, float y) {
    // Floor, unlike the truncation of std::fmod, keeps the result on y's side of zero: glslMod(-1,
    // 8) is -1 - 8 * -1 = 7.
    return x - y * std::floor(x / y);
}

}  // namespace

float fractOf(float x) {
    return x - std::floor(x);
}

float waveShape(WaveFunc func, float x) {
    switch (func) {
        case WaveFunc::Sin:
            return std::sin(kTwoPi * x);
        case WaveFunc::Triangle:
            // The quarter shift puts the triangle in step with the sine: x = 0 gives 0, 0.25 gives
            // 1, 0.5 gives 0 and 0.75 gives -1.
            return 4.0f * std::fabs(fractOf(x - 0.25f) - 0.5f) - 1.0f;
        case WaveFunc::Square:
            return x < 0.5f ? 1.0f : -1.0f;
        case WaveFunc::Sawtooth:
            // Both sawtooths run over 0..1, not -1..1, so such a wave moves between base and base
            // + amp.
            return x;
        case WaveFunc::InverseSawtooth:
            return 1.0f - x;
        case WaveFunc::Noise: {
            float v = glslMod(x, 8.0f);
            // The weights add up to 1, which bounds the sum. Over the 8 units of v the sines make
            // 5, 11 and 23 whole turns, so the wrap leaves no seam.
            return 0.5f * std::sin(kTwoPi * 0.625f * v) + 0.3f * std::sin(kTwoPi * 1.375f * v + 1.7f) +
                   0.2f * std::sin(kTwoPi * 2.875f * v + 4.1f);
        }
    }
    return 0.0f;
}

float waveValue(const Wave& wave, float time, float extraPhase) {
    float u = wave.phase + extraPhase + time * wave.freq;
    // Noise repeats after 8 cycles, so wrapping its argument to one cycle here would cut it to the
    // first eighth and make it jump at each wrap.
    float x = wave.func == WaveFunc::Noise ? u : fractOf(u);
    return wave.base + wave.amp * waveShape(wave.func, x);
}

TexCoord generateTexCoord(const ShaderStage& stage, const SurfacePoint& point, const Vec3& eye) {
    switch (stageTexGen(stage)) {
        case TexGen::Base:
            return point.base;
        case TexGen::Lightmap:
            return point.lightmap;
        case TexGen::Environment: {
            Vec3 v = sub3(eye, point.position);
            float len = length3(v);
            // With the eye exactly on the point, v stays zero instead of being divided by zero; r
            // is then zero too and the coordinate is (0.5, 0.5).
            if (len > 0.0f) v = v * (1.0f / len);
            const Vec3& n = point.normal;
            float d = 2.0f * dot3(n, v);
            Vec3 r(n.x * d - v.x, n.y * d - v.y, n.z * d - v.z);
            return TexCoord{0.5f + 0.5f * r.y, 0.5f - 0.5f * r.z};
        }
        case TexGen::Vector: {
            // The position is projected on two vectors with no offset added, so their lengths set
            // the scale: s = (1/64, 0, 0) gives one repeat per 64 units of x.
            Vec3 s(stage.tcGenVectors[0][0], stage.tcGenVectors[0][1], stage.tcGenVectors[0][2]);
            Vec3 t(stage.tcGenVectors[1][0], stage.tcGenVectors[1][1], stage.tcGenVectors[1][2]);
            return TexCoord{dot3(point.position, s), dot3(point.position, t)};
        }
    }
    return point.base;
}

TexCoord applyTexMod(const TexMod& mod, TexCoord st, const Vec3& position, float time) {
    // What the values mean depends on the kind: Rotate reads one, Scroll and Scale two, Transform
    // six. Stretch and Turb read mod.wave instead.
    const float* v = mod.values;
    switch (mod.kind) {
        case TexModKind::Scroll:
            // Only the offset is wrapped. Wrapping the sum would break the coordinate across a
            // surface that repeats its texture.
            return TexCoord{st.s + fractOf(v[0] * time), st.t + fractOf(v[1] * time)};
        case TexModKind::Scale:
            return TexCoord{st.s * v[0], st.t * v[1]};
        case TexModKind::Rotate: {
            // The factor is pi / 180. At 90 degrees per second and time 1, a is -pi/2, so (1, 0.5)
            // turns to (0.5, 0).
            float a = -glslMod(v[0] * time, 360.0f) * 0.017453293f;
            float c = std::cos(a), sn = std::sin(a);
            float s0 = st.s - 0.5f, t0 = st.t - 0.5f;
            return TexCoord{c * s0 - sn * t0 + 0.5f, sn * s0 + c * t0 + 0.5f};
        }
        case TexModKind::Stretch: {
            float w = waveValue(mod.wave, time);
            // The sign is kept and an exact 0 counts as positive, so p stays within -1024..1024
            // and no division by zero occurs.
            if (std::fabs(w) < 1.0f / 1024.0f) w = w < 0.0f ? -1.0f / 1024.0f : 1.0f / 1024.0f;
            float p = 1.0f / w;
            return TexCoord{(st.s - 0.5f) * p + 0.5f, (st.t - 0.5f) * p + 0.5f};
        }
        case TexModKind::Transform:
            return TexCoord{st.s * v[0] + st.t * v[2] + v[4], st.s * v[1] + st.t * v[3] + v[5]};
        case TexModKind::Turb: {
            // Only phase, freq and amp of the wave count here; the shape is a sine whatever func
            // says. A cycle spans 1024 world units, so points 256 apart in y are a quarter turn
            // apart in dt.
            float u = fractOf(mod.wave.phase + time * mod.wave.freq);
            float ds = mod.wave.amp * std::sin(kTwoPi * ((position.x + position.z) * (1.0f / 1024.0f) + u));
            float dt = mod.wave.amp * std::sin(kTwoPi * (position.y * (1.0f / 1024.0f) + u));
            return TexCoord{st.s + ds, st.t + dt};
        }
    }
    return st;
}

TexCoord stageTexCoord(const ShaderStage& stage, const SurfacePoint& point, const Vec3& eye, float time) {
    TexCoord st = generateTexCoord(stage, point, eye);
    // Order matters: s = 0.5 scaled by 2 and then scrolled by 0.25 is 1.25, the other way round
    // 1.5.
    for (const TexMod& mod : stage.tcMods) st = applyTexMod(mod, st, point.position, time);
    return st;
}

TexCoord skyDomeCoord(const Vec3& dir, float cloudHeight) {
    const float r = kSkyDomeRadius;
    // Written so that a NaN height fails the comparison and becomes 8.
    float h = cloudHeight > 8.0f ? std::min(cloudHeight, r) : 8.0f;
    float len = length3(dir);
    Vec3 d = len > 0.0f ? dir * (1.0f / len) : Vec3(0.0f, 0.0f, 1.0f);
    // The dome's centre lies r - h below the eye; the eye is inside, so the
    // far root is the one ahead.
    float cz = -(r - h);
    // t solves t * t - 2 * b * t + cz * cz - r * r = 0, the distance at which the ray is r from
    // the centre. Straight up with h = 8, cz and b are -1016 and the root is 1024, so t = 8. The
    // max keeps rounding from giving sqrt a negative number.
    float b = d.z * cz;
    float t = b + std::sqrt(std::max(b * b - cz * cz + r * r, 0.0f));
    return TexCoord{d.x * t * (1.0f / r), d.y * t * (1.0f / r)};
}

int skyBoxFace(const Vec3& d, TexCoord* st) {
    float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    int face;
    float u, v, m;
    // Ties go to x, then y. A zero direction also lands here, where m = 1 avoids 0 / 0 and gives
    // the middle of face 2.
    if (ax >= ay && ax >= az) {
        m = ax > 0.0f ? ax : 1.0f;
        face = d.x > 0.0f ? 3 : 2;
        u = d.x > 0.0f ? -d.y : d.y;
        v = d.z;
    } else if (ay >= az) {
        m = ay;
        face = d.y > 0.0f ? 1 : 0;
        u = d.y > 0.0f ? d.x : -d.x;
        v = d.z;
    } else {
        m = az;
        face = d.z > 0.0f ? 4 : 5;
        u = -d.y;
        v = d.z > 0.0f ? -d.x : d.x;
    }
    // For d = (2, 1, 0) the face is 3, u = -1 and m = 2, so s = 0.25 and t = 0.5. st may be null
    // when just the face is wanted.
    if (st) *st = TexCoord{0.5f + 0.5f * u / m, 0.5f - 0.5f * v / m};
    return face;
}

Colour stageColour(const ShaderStage& stage, const Colour& texel, const Colour& vertex, float time) {
    Colour c = texel;
    if (stage.source == StageImage::Lightmap) {
        c.r = std::min(c.r * 2.0f, 1.0f);
        c.g = std::min(c.g * 2.0f, 1.0f);
        c.b = std::min(c.b * 2.0f, 1.0f);
    } else if (stage.source == StageImage::White) {
        c = Colour{1.0f, 1.0f, 1.0f, 1.0f};
    }
    float r = 1.0f, g = 1.0f, b = 1.0f;
    // The vertex colour is light, read at twice its value like a lightmap.
    const Colour light{std::min(vertex.r * 2.0f, 1.0f), std::min(vertex.g * 2.0f, 1.0f),
                       std::min(vertex.b * 2.0f, 1.0f), vertex.a};
    switch (stage.rgbGen) {
        case ColourGen::Identity:
            break;
        case ColourGen::Vertex:
            r = light.r, g = light.g, b = light.b;
            break;
        case ColourGen::OneMinusVertex:
            r = 1.0f - light.r, g = 1.0f - light.g, b = 1.0f - light.b;
            break;
        case ColourGen::Const:
            r = stage.rgbConst[0], g = stage.rgbConst[1], b = stage.rgbConst[2];
            break;
        case ColourGen::Wave:
            // The wave is clamped before it multiplies: a wave of 3 over a texel of 0.5 leaves
            // 0.5, where the final clamp alone would give 1.
            r = g = b = clamp01(waveValue(stage.rgbWave, time));
            break;
    }
    float a = 1.0f;
    switch (stage.alphaGen) {
        case AlphaGen::Identity:
            break;
        case AlphaGen::Vertex:
            // Alpha is taken as it is; just the colour channels of the vertex are doubled.
            a = vertex.a;
            break;
        case AlphaGen::OneMinusVertex:
            a = 1.0f - vertex.a;
            break;
        case AlphaGen::Const:
            a = stage.alphaConst;
            break;
        case AlphaGen::Wave:
            a = clamp01(waveValue(stage.alphaWave, time));
            break;
    }
    return clampColour(Colour{c.r * r, c.g * g, c.b * b, c.a * a});
}

Colour blendFactorValue(BlendFactor factor, const Colour& s, const Colour& d) {
    switch (factor) {
        case BlendFactor::Zero:
            return Colour{0, 0, 0, 0};
        case BlendFactor::One:
            return Colour{1, 1, 1, 1};
        case BlendFactor::SrcColor:
            return s;
        case BlendFactor::OneMinusSrcColor:
            return Colour{1 - s.r, 1 - s.g, 1 - s.b, 1 - s.a};
        case BlendFactor::DstColor:
            return d;
        case BlendFactor::OneMinusDstColor:
            return Colour{1 - d.r, 1 - d.g, 1 - d.b, 1 - d.a};
        case BlendFactor::SrcAlpha:
            return Colour{s.a, s.a, s.a, s.a};
        case BlendFactor::OneMinusSrcAlpha:
            return Colour{1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a};
        case BlendFactor::DstAlpha:
            return Colour{d.a, d.a, d.a, d.a};
        case BlendFactor::OneMinusDstAlpha:
            return Colour{1 - d.a, 1 - d.a, 1 - d.a, 1 - d.a};
        case BlendFactor::SrcAlphaSaturate: {
            float f = std::min(s.a, 1 - d.a);
            return Colour{f, f, f, 1};
        }
    }
    return Colour{0, 0, 0, 0};
}

Colour blendColours(BlendFactor src, BlendFactor dst, const Colour& s, const Colour& d) {
    // Both factors come from the unblended s and d. With SrcAlpha and OneMinusSrcAlpha, s.r = 1,
    // s.a = 0.25 and d.r = 0.5 give 0.25 + 0.375 = 0.625.
    Colour fs = blendFactorValue(src, s, d), fd = blendFactorValue(dst, s, d);
    return clampColour(Colour{s.r * fs.r + d.r * fd.r, s.g * fs.g + d.g * fd.g, s.b * fs.b + d.b * fd.b,
                              s.a * fs.a + d.a * fd.a});
}

bool alphaTestPasses(AlphaTest test, float alpha) {
    switch (test) {
        case AlphaTest::None:
            return true;
        case AlphaTest::Gt0:
            return alpha > 0.0f;
        case AlphaTest::Lt128:
            return alpha < 0.5f;
        case AlphaTest::Ge128:
            return alpha >= 0.5f;
    }
    return true;
}

FoldResult foldStages(const GameShader& shader, int firstStage, int stageCount, const Colour* texels,
                      int texelCount, const Colour& vertex, float time, bool sky, const Colour& start) {
    FoldResult result;
    result.colour = start;
    const Colour white{1.0f, 1.0f, 1.0f, 1.0f};
    for (int i = 0; i < stageCount; ++i) {
        int k = firstStage + i;
        // A range that runs past the shader's stages ends the fold early and keeps the colour
        // reached so far.
        if (k < 0 || static_cast<size_t>(k) >= shader.stages.size()) break;
        const ShaderStage& stage = shader.stages[static_cast<size_t>(k)];
        Colour c = stageColour(stage, i < texelCount && texels ? texels[i] : white, vertex, time);
        bool passes = alphaTestPasses(stage.alphaTest, c.a);
        // The first stage's own blend factors are ignored here. Its failed alpha test ends the
        // whole fold with start as the colour, while a later stage that fails just leaves the
        // result as it was.
        if (i == 0 && !sky) {
            if (!passes) {
                result.discarded = true;
                return result;
            }
            result.colour = c;
        } else if (passes) {
            BlendFactor src = stage.blends ? stage.blendSrc : BlendFactor::One;
            BlendFactor dst = stage.blends ? stage.blendDst : BlendFactor::Zero;
            result.colour = blendColours(src, dst, c, result.colour);
        }
    }
    return result;
}

Vec3 deformOffset(const Deform& deform, const Vec3& position, const Vec3& normal, float time) {
    switch (deform.kind) {
        case DeformKind::Wave: {
            // The position shifts the phase, so neighbouring vertices ripple; Move below passes no
            // shift and displaces the whole surface by one vector.
            float w = waveValue(deform.wave, time,
                                (position.x + position.y + position.z) * deformSpreadFactor(deform));
            return normal * w;
        }
        case DeformKind::Move: {
            float w = waveValue(deform.wave, time);
            return Vec3(deform.move[0] * w, deform.move[1] * w, deform.move[2] * w);
        }
        default:
            return Vec3();
    }
}

float fogFactor(const float (*planes)[4], int planeCount, const Vec3& eye, const Vec3& point,
                float fullDistance) {
    // Points on the segment are eye + t * seg, and each plane narrows t0..t1 to where f0 + t * dn
    // <= 0. Planes with dn > 0 are left through and lower t1; those with dn < 0 are entered and
    // raise t0.
    Vec3 seg = sub3(point, eye);
    float t0 = 0.0f, t1 = 1.0f;
    for (int i = 0; i < planeCount && planes; ++i) {
        Vec3 n(planes[i][0], planes[i][1], planes[i][2]);
        float f0 = dot3(n, eye) - planes[i][3];
        float dn = dot3(n, seg);
        if (dn == 0.0f) {
            // Parallel to the plane and outside it: t1 = -1 stays below t0 whatever planes follow,
            // so the length comes out as 0.
            if (f0 > 0.0f) t1 = -1.0f;
        } else if (dn > 0.0f) {
            t1 = std::min(t1, -f0 / dn);
        } else {
            t0 = std::max(t0, -f0 / dn);
        }
    }
    // Take one plane z <= 0, the eye at z = 100 and the point straight below at -100: t0 = 0.5 of
    // a length of 200 gives 100, and a fullDistance of 400 makes the factor 0.25. Without planes
    // the whole segment counts.
    float dist = std::max(t1 - t0, 0.0f) * length3(seg);
    return clamp01(dist / fullDistance);
}
