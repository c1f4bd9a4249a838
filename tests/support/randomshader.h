// Builds game shader values from a stream of bytes, each byte picking an enum
// or a number (NaN, infinities and huge values among them): the GL test
// feeds it a seeded generator, the program generator's fuzz target its input.
// Header only, so the fuzz target can use it without the test libraries.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "gameshaders/gameshader.h"

namespace randomshader {

// Anything with uint8_t next().
template <class Bytes>
float number(Bytes& in) {
    static const float kSpecial[] = {
        0.0f,  1.0f,   -1.0f,  0.5f,   2.0f,    0.25f, -0.5f, 128.0f, 1e30f, -1e30f,
        1e-30f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(), 360.0f, 0.1f,
    };
    uint8_t b = in.next();
    if (b < 32) return kSpecial[b % (sizeof(kSpecial) / sizeof(kSpecial[0]))];
    return (static_cast<float>(b) - 144.0f) / 16.0f;
}

template <class E, class Bytes>
E pick(Bytes& in, int count) {
    return static_cast<E>(in.next() % count);
}

template <class Bytes>
Wave wave(Bytes& in) {
    Wave w;
    w.func = pick<WaveFunc>(in, 6);
    w.base = number(in);
    w.amp = number(in);
    w.phase = number(in);
    w.freq = number(in);
    return w;
}

template <class Bytes>
ShaderStage stage(Bytes& in) {
    ShaderStage s;
    s.source = pick<StageImage>(in, 3);
    s.hasTexture = s.source != StageImage::White;
    if (s.source == StageImage::Image) {
        size_t frames = 1 + in.next() % kMaxAnimMapFrames;
        for (size_t i = 0; i < frames; ++i) s.images.push_back("textures/random/" + std::to_string(i));
        s.animFrequency = frames > 1 ? number(in) : 0.0f;
    }
    s.clamp = in.next() & 1;
    s.blends = in.next() & 1;
    s.blendSrc = pick<BlendFactor>(in, 11);
    s.blendDst = pick<BlendFactor>(in, 11);
    s.rgbGen = pick<ColourGen>(in, 5);
    for (float& c : s.rgbConst) c = number(in);
    if (s.rgbGen == ColourGen::Wave) s.rgbWave = wave(in);
    s.alphaGen = pick<AlphaGen>(in, 5);
    s.alphaConst = number(in);
    if (s.alphaGen == AlphaGen::Wave) s.alphaWave = wave(in);
    s.tcGen = pick<TexGen>(in, 4);
    if (s.tcGen == TexGen::Vector)
        for (auto& row : s.tcGenVectors)
            for (float& v : row) v = number(in);
    size_t mods = in.next() % (kMaxStageTexMods + 1);
    for (size_t i = 0; i < mods; ++i) {
        TexMod m;
        m.kind = pick<TexModKind>(in, 6);
        for (float& v : m.values) v = number(in);
        if (m.kind == TexModKind::Stretch || m.kind == TexModKind::Turb) m.wave = wave(in);
        s.tcMods.push_back(m);
    }
    s.alphaTest = pick<AlphaTest>(in, 4);
    s.depthEqual = in.next() & 1;
    s.depthWrite = in.next() & 1;
    s.detail = in.next() & 1;
    return s;
}

// Stage count 0..kMaxShaderStages, small counts likelier (so structures
// repeat now and then, as real shaders' do).
template <class Bytes>
GameShader shader(Bytes& in) {
    GameShader g;
    g.name = "random";
    uint8_t b = in.next();
    size_t stages = b < 128 ? b % 3 : b % (kMaxShaderStages + 1);
    for (size_t i = 0; i < stages; ++i) g.stages.push_back(stage(in));
    size_t deforms = in.next() % (kMaxShaderDeforms + 1);
    if (deforms > 1 && (in.next() & 1)) deforms = 0;
    for (size_t i = 0; i < deforms; ++i) {
        Deform d;
        d.kind = pick<DeformKind>(in, 6);
        d.spread = number(in);
        for (float& v : d.move) v = number(in);
        d.wave = wave(in);
        g.deforms.push_back(d);
    }
    g.cull = pick<CullMode>(in, 3);
    g.polygonOffset = in.next() & 1;
    g.sky = (in.next() & 7) == 0;
    g.hasSkyParms = g.sky;
    if (g.sky && (in.next() & 1)) g.farBox = "env/random";
    g.cloudHeight = number(in);
    g.fog = (in.next() & 7) == 0;
    for (float& c : g.fogColour) c = number(in);
    g.fogDistance = number(in);
    return g;
}

}  // namespace randomshader
