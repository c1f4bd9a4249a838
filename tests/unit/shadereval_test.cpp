/*
 * Checks a CPU evaluation of game shaders against numbers worked out by hand: waves, animation
 * frames, texture coordinates, blending, whole runs of stages, vertex deforms, fog and sky. Small
 * builders fill the input structures, and the tests, mostly tables of rows, pass them to the
 * evaluator and compare within a tolerance. The order follows the way values feed each other:
 * waves come first because texture modifiers, colour generators and deforms are driven by them,
 * and single blend pairs come before the folds that chain them. The tests share no changing state,
 * so they can run alone or in another order.
 */
#include "shaderoracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Used as input, not as an expected result: NaN compares unequal even to itself, so the tests look
// for a 0 or a finite number coming out instead.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The four numbers come in the order a .shader file writes them, so a row can be compared with
// shader text directly. All five fields are set, so no default of Wave can affect a result.
Wave makeWave(WaveFunc f, float base, float amp, float phase, float freq) {
    Wave w;
    w.func = f;
    w.base = base;
    w.amp = amp;
    w.phase = phase;
    w.freq = freq;
    return w;
}

// The value is base + amp * f(phase + time * freq), where f looks at the fractional part of its
// argument. In the second row the argument is 0.5 + 0.25 = 0.75, the sine there is -1, and 0.5 + 2
// * -1 gives -1.5.
TEST(ShaderEvalWaves, EachFunctionAtChosenTimes) {
    // The rows sit on peaks, zeros and edges, where a wrong phase or sign shows most. Square at
    // exactly 0.5 is already -1, so the second half of the cycle owns the boundary. The sawtooth
    // at 1000.25 must keep just the 0.25: 1 + 2 * 0.25 = 1.5.
    const struct {
        WaveFunc func;
        float base, amp, phase, freq, time, expected;
    } cases[] = {
        {WaveFunc::Sin, 0, 1, 0, 1, 0.25f, 1},
        {WaveFunc::Sin, 0.5f, 2, 0.5f, 1, 0.25f, -1.5f},  // phase 0.75
        {WaveFunc::Sin, 0, 1, 0, 0.5f, 1.0f, 0},          // frequency scales time
        {WaveFunc::Triangle, 0, 1, 0, 1, 0.0f, 0},
        {WaveFunc::Triangle, 0, 1, 0, 1, 0.125f, 0.5f},
        {WaveFunc::Triangle, 0, 1, 0, 1, 0.25f, 1},
        {WaveFunc::Triangle, 0, 1, 0, 1, 0.5f, 0},
        {WaveFunc::Triangle, 0, 1, 0, 1, 0.75f, -1},
        {WaveFunc::Triangle, 1, 2, 0.25f, 1, 0.0f, 3},
        {WaveFunc::Square, 0, 1, 0, 1, 0.25f, 1},
        {WaveFunc::Square, 0, 1, 0, 1, 0.75f, -1},
        {WaveFunc::Square, 0, 1, 0, 1, 0.5f, -1},
        {WaveFunc::Sawtooth, 0, 1, 0, 1, 0.3f, 0.3f},
        {WaveFunc::Sawtooth, 1, 2, 0, 1, 1000.25f, 1.5f},  // wrapped
        {WaveFunc::InverseSawtooth, 0, 1, 0, 1, 0.3f, 0.7f},
        {WaveFunc::InverseSawtooth, 0, 1, 0, 1, -0.25f, 0.25f},  // negative time wraps into 0..1
    };
    for (const auto& c : cases) {
        Wave w = makeWave(c.func, c.base, c.amp, c.phase, c.freq);
        // The tolerance is absolute because several expected values are 0, where a relative one
        // would demand an exact hit; a float sine at half a cycle is rarely exactly 0.
        EXPECT_NEAR(waveValue(w, c.time), c.expected, 1e-4f)
            << "func " << static_cast<int>(c.func) << " time " << c.time;
    }
}

// Noise has no values to work out by hand, so its properties are tested instead. At one cycle per
// second, 4000 steps of 0.005 cover 20 cycles and cross the wrap at 8 and again at 16.
TEST(ShaderEvalWaves, NoiseIsSmoothBoundedAndVaries) {
    Wave w = makeWave(WaveFunc::Noise, 0, 1, 0, 1);
    // The extremes start outside the permitted range, so the first sample in the loop replaces
    // both. The value at time 0 takes part in the jump check alone.
    float lo = 2, hi = -2, previous = waveValue(w, 0);
    for (int i = 1; i <= 4000; ++i) {
        // Across the wrap at 8 cycles too.
        float v = waveValue(w, i * 0.005f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        // A step is 1/200 of a cycle, so this limits the slope to 40 per cycle. A wrap whose ends
        // did not join would show here as one large jump.
        EXPECT_LT(std::fabs(v - previous), 0.2f) << "jump at " << i * 0.005f;
        previous = v;
    }
    EXPECT_GE(lo, -1.0f);
    EXPECT_LE(hi, 1.0f);
    // A constant would pass the bounds and the jump check, so the spread has to be tested as well.
    EXPECT_GT(hi - lo, 1.0f);
}

// The frame is floor(time * frequency) modulo the number of frames, brought into 0..frames-1. For
// 2 frames per second at 2.6 s that is floor(5.2) = 5, and 5 mod 4 = 1. A frequency that is zero,
// negative or not finite, a NaN time or an empty image list gives frame 0.
TEST(ShaderEvalAnimMap, FrameFromTimeAndEdgeCases) {
    const struct {
        float freq;
        int frames;
        float time;
        int expected;
    } cases[] = {
        {2, 4, 1.0f, 2},   {2, 4, 2.6f, 1},      {1, 3, -0.5f, 2},  // floor(-0.5) = -1 -> 2
        {0, 4, 5.0f, 0},   {-3, 4, 5.0f, 0},     {2, 0, 5.0f, 0},   {kNaN, 4, 5.0f, 0},
        {kInf, 4, 5.0f, 0}, {2, 4, kNaN, 0},     {1, 1, 99.9f, 0},
    };
    for (const auto& c : cases) {
        ShaderStage s;
        // Zero frames leaves the list empty, the case where a plain modulo would divide by zero.
        s.images.assign(static_cast<size_t>(c.frames), "frame");
        s.animFrequency = c.freq;
        EXPECT_EQ(animFrame(s, c.time), c.expected) << c.freq << " " << c.frames << " " << c.time;
    }
    ShaderStage huge;
    huge.images.assign(8, "frame");
    // 1e30 * 1e10 is more than a float can hold, and even in double it is far beyond an int, where
    // a direct conversion would be undefined. At this size no particular frame is right, so the
    // loop asks just for a valid index.
    huge.animFrequency = 1e30f;
    for (float t : {1e10f, -1e10f, 3.0e38f}) {
        int f = animFrame(huge, t);
        EXPECT_GE(f, 0);
        EXPECT_LT(f, 8);
    }
}

// The values go in from index 0 and the rest keep the defaults of TexMod. Nothing checks the
// length, so a list must fit the values array; transform, with six, is the longest used here. The
// wave matters for stretch and turb.
TexMod makeMod(TexModKind kind, std::initializer_list<float> values, Wave wave = Wave()) {
    TexMod m;
    m.kind = kind;
    int i = 0;
    for (float v : values) m.values[i++] = v;
    m.wave = wave;
    return m;
}

// Rotate and stretch work about the centre (0.5, 0.5), not the origin: a wave of 2 halves the
// distance, so s = 1 becomes 0.5 + 0.5 / 2 = 0.75. Rotation by 90 degrees a second for 401 s is
// 36090 degrees, 100 full turns and 90 more. Transform computes s = 1*1 + 1*3 + 5 = 9 and t = 1*2
// + 1*4 + 6 = 12. The inverse of a zero wave is capped at 1024.
TEST(ShaderEvalTexMods, EachKind) {
    const struct {
        const char* what;
        TexMod mod;
        TexCoord in;
        Vec3 position;
        float time;
        TexCoord expected;
    } cases[] = {
        {"scroll", makeMod(TexModKind::Scroll, {0.5f, 0.25f}), {0.1f, 0.2f}, {}, 3, {0.6f, 0.95f}},
        {"scroll wraps its offset", makeMod(TexModKind::Scroll, {1.0f, -1.0f}), {0.1f, 0.2f}, {}, 1000.5f,
         {0.6f, 0.7f}},
        {"scale", makeMod(TexModKind::Scale, {2, 3}), {0.5f, 0.25f}, {}, 0, {1.0f, 0.75f}},
        {"rotate turns clockwise in s,t", makeMod(TexModKind::Rotate, {90}), {1.0f, 0.5f}, {}, 1, {0.5f, 0.0f}},
        {"rotate keeps the centre", makeMod(TexModKind::Rotate, {33}), {0.5f, 0.5f}, {}, 7, {0.5f, 0.5f}},
        {"rotate angle wraps", makeMod(TexModKind::Rotate, {90}), {1.0f, 0.5f}, {}, 401, {0.5f, 0.0f}},
        {"stretch by 1/wave", makeMod(TexModKind::Stretch, {}, makeWave(WaveFunc::Sin, 2, 0, 0, 0)),
         {1.0f, 0.0f}, {}, 0, {0.75f, 0.25f}},
        {"stretch of a zero wave is bounded",
         makeMod(TexModKind::Stretch, {}, makeWave(WaveFunc::Sin, 0, 0, 0, 0)), {0.501f, 0.5f}, {}, 0,
         {0.5f + 0.001f * 1024, 0.5f}},
        {"transform", makeMod(TexModKind::Transform, {1, 2, 3, 4, 5, 6}), {1, 1}, {}, 0, {9, 12}},
        {"turb at the origin", makeMod(TexModKind::Turb, {}, makeWave(WaveFunc::Sin, 0, 0.1f, 0.25f, 0)), {0, 0},
         {0, 0, 0}, 5, {0.1f, 0.1f}},
        {"turb reads x+z for s, y for t",
         makeMod(TexModKind::Turb, {}, makeWave(WaveFunc::Sin, 0, 0.1f, 0.25f, 0)), {0, 0}, {128, 0, 128}, 5,
         {0.0f, 0.1f}},
    };
    for (const auto& c : cases) {
        TexCoord r = applyTexMod(c.mod, c.in, c.position, c.time);
        // The tolerance is wider than in the neighbouring tests because the stretch capped at 1024
        // also magnifies the rounding of 0.501f by that factor.
        EXPECT_NEAR(r.s, c.expected.s, 1e-3f) << c.what;
        EXPECT_NEAR(r.t, c.expected.t, 1e-3f) << c.what;
    }
}

TEST(ShaderEvalTexMods, AppliedInTheOrderWritten) {
    ShaderStage s;
    s.tcGen = TexGen::Base;
    // The identity matrix with an offset serves as a plain shift. A scroll could not do this job,
    // since its offset grows with time and the test runs at time 0.
    s.tcMods = {makeMod(TexModKind::Scale, {2, 2}), makeMod(TexModKind::Transform, {1, 0, 0, 1, 0.25f, 0})};
    SurfacePoint p;
    p.base = {0.5f, 0.5f};
    TexCoord r = stageTexCoord(s, p, Vec3(), 0);
    EXPECT_NEAR(r.s, 1.25f, 1e-6f);  // scale first: 0.5*2 + 0.25, not (0.5+0.25)*2
    EXPECT_NEAR(r.t, 1.0f, 1e-6f);
}

// The environment rows reflect the unit vector v from the point to the eye about the normal n, r =
// 2(n.v)n - v, and read s = 0.5 + 0.5 * r.y and t = 0.5 - 0.5 * r.z. With v and n both +Z, r is +Z
// too, giving (0.5, 0).
TEST(ShaderEvalTexGen, Generators) {
    SurfacePoint p;
    p.position = Vec3(0, 0, 0);
    p.normal = Vec3(0, 0, 1);
    p.base = {0.1f, 0.2f};
    p.lightmap = {0.3f, 0.4f};
    // A component of a unit vector at 45 degrees. Reflected about +X the y part becomes -h, so s =
    // 0.5 - 0.5 * 0.7071, about 0.146.
    const float h = std::sqrt(0.5f);
    const struct {
        const char* what;
        StageImage source;
        TexGen gen;
        Vec3 position, normal, eye;
        TexCoord expected;
    } cases[] = {
        {"base", StageImage::Image, TexGen::Base, {}, {0, 0, 1}, {}, {0.1f, 0.2f}},
        {"lightmap", StageImage::Image, TexGen::Lightmap, {}, {0, 0, 1}, {}, {0.3f, 0.4f}},
        {"a lightmap stage reads lightmap coordinates", StageImage::Lightmap, TexGen::Base, {}, {0, 0, 1}, {},
         {0.3f, 0.4f}},
        {"environment, eye along the normal", StageImage::Image, TexGen::Environment, {0, 0, 0}, {0, 0, 1},
         {0, 0, 10}, {0.5f, 0.0f}},
        {"environment, eye at 45 degrees", StageImage::Image, TexGen::Environment, {0, 0, 0}, {1, 0, 0},
         {10, 10, 0}, {0.5f - 0.5f * h, 0.5f}},
        {"environment from a point off the origin", StageImage::Image, TexGen::Environment, {5, 5, 5}, {0, 1, 0},
         {5, 6, 5}, {1.0f, 0.5f}},
    };
    for (const auto& c : cases) {
        ShaderStage s;
        s.source = c.source;
        s.tcGen = c.gen;
        // The point is reused and keeps its base and lightmap pairs. As these differ, a generator
        // reading the wrong pair fails its row.
        p.position = c.position;
        p.normal = c.normal;
        TexCoord r = generateTexCoord(s, p, c.eye);
        EXPECT_NEAR(r.s, c.expected.s, 1e-5f) << c.what;
        EXPECT_NEAR(r.t, c.expected.t, 1e-5f) << c.what;
    }

    ShaderStage v;
    v.tcGen = TexGen::Vector;
    const float vectors[2][3] = {{1, 0, 0}, {0, 0, 0.5f}};
    // The first three numbers are the vector for s, the next three the one for t. Both coordinates
    // are dot products with the position: s = 1 * 3 and t = 0.5 * 6.
    std::copy(&vectors[0][0], &vectors[0][0] + 6, &v.tcGenVectors[0][0]);
    p.position = Vec3(3, 4, 6);
    TexCoord r = generateTexCoord(v, p, Vec3());
    EXPECT_FLOAT_EQ(r.s, 3);
    EXPECT_FLOAT_EQ(r.t, 3);
}

Colour rgba(float r, float g, float b, float a) {
    return Colour{r, g, b, a};
}

// The result is s * srcFactor + d * dstFactor per channel, limited to 1. For SrcAlpha with
// OneMinusSrcAlpha, red is 0.8 * 0.25 + 0.5 * 0.75 = 0.575, and alpha goes through the same sum:
// 0.25 * 0.25 + 0.5 * 0.75 = 0.4375. SrcAlphaSaturate is the exception, as its factor for alpha is
// 1.
TEST(ShaderEvalBlend, FactorPairs) {
    // The two alphas and the colour channels differ, so taking a factor from the wrong side or
    // channel changes the sum.
    const Colour s = rgba(0.8f, 0.4f, 0.2f, 0.25f);
    const Colour d = rgba(0.5f, 0.6f, 1.0f, 0.5f);
    using B = BlendFactor;
    const struct {
        B src, dst;
        Colour expected;
    } cases[] = {
        {B::One, B::Zero, s},
        {B::Zero, B::One, d},
        {B::Zero, B::Zero, rgba(0, 0, 0, 0)},
        {B::One, B::One, rgba(1, 1, 1, 0.75f)},  // clamped
        {B::DstColor, B::Zero, rgba(0.4f, 0.24f, 0.2f, 0.125f)},
        {B::Zero, B::SrcColor, rgba(0.4f, 0.24f, 0.2f, 0.125f)},
        {B::SrcAlpha, B::OneMinusSrcAlpha, rgba(0.575f, 0.55f, 0.8f, 0.4375f)},
        {B::OneMinusDstColor, B::Zero, rgba(0.4f, 0.16f, 0.0f, 0.125f)},
        {B::SrcColor, B::Zero, rgba(0.64f, 0.16f, 0.04f, 0.0625f)},
        {B::OneMinusSrcColor, B::Zero, rgba(0.16f, 0.24f, 0.16f, 0.1875f)},
        {B::DstAlpha, B::OneMinusDstAlpha, rgba(0.65f, 0.5f, 0.6f, 0.375f)},
        {B::SrcAlphaSaturate, B::Zero, rgba(0.2f, 0.1f, 0.05f, 0.25f)},  // f = min(0.25, 0.5)
        {B::Zero, B::OneMinusSrcColor, rgba(0.1f, 0.36f, 0.8f, 0.375f)},
    };
    for (const auto& c : cases) {
        Colour r = blendColours(c.src, c.dst, s, d);
        SCOPED_TRACE(testing::Message() << "src " << static_cast<int>(c.src) << " dst " << static_cast<int>(c.dst));
        EXPECT_NEAR(r.r, c.expected.r, 1e-5f);
        EXPECT_NEAR(r.g, c.expected.g, 1e-5f);
        EXPECT_NEAR(r.b, c.expected.b, 1e-5f);
        EXPECT_NEAR(r.a, c.expected.a, 1e-5f);
    }
}

// The blends flag is derived from the pair, so the two cannot disagree: One with Zero replaces
// what is there and counts as opaque, and other pairs blend. Colour and alpha generators stay at
// their defaults for the caller to change.
ShaderStage stageOf(StageImage source, BlendFactor src = BlendFactor::One, BlendFactor dst = BlendFactor::Zero,
                    AlphaTest test = AlphaTest::None) {
    ShaderStage s;
    s.source = source;
    s.blends = !(src == BlendFactor::One && dst == BlendFactor::Zero);
    s.blendSrc = src;
    s.blendDst = dst;
    s.alphaTest = test;
    return s;
}

// The stages run in order, each blending onto the result of the one before. In the first row the
// lightmap (0.25, 0.75, 0.5) doubles to (0.5, 1, 1) after the cap, then filters a 0.5 texel to
// (0.25, 0.5, 0.5).
TEST(ShaderEvalFold, WholePassesFromTexels) {
    using B = BlendFactor;
    const Colour vertex = rgba(0.5f, 0.25f, 1.0f, 0.5f);
    ShaderStage constColour = stageOf(StageImage::Image);
    constColour.rgbGen = ColourGen::Const;
    // The 2.0 shows where the clamp happens. The texel 0.5 times 2 is 1, which vertex light of 0.5
    // then filters to 0.5; clamping the constant to 1 beforehand would end at 0.25.
    constColour.rgbConst[0] = 0.5f, constColour.rgbConst[1] = 2.0f, constColour.rgbConst[2] = 0.0f;
    ShaderStage vertexColour = stageOf(StageImage::Image, B::DstColor, B::Zero);
    vertexColour.rgbGen = ColourGen::Vertex;
    ShaderStage oneMinus = stageOf(StageImage::Image, B::One, B::One);
    // The doubling comes before the inversion: vertex light (1, 0.5, 1) inverts to (0, 0.5, 0), so
    // only green rises, from 0.9 to 1.4, and is clamped to 1.
    oneMinus.rgbGen = ColourGen::OneMinusVertex;
    oneMinus.alphaGen = AlphaGen::Const;
    oneMinus.alphaConst = 0.3f;
    ShaderStage fadeWave = stageOf(StageImage::Image, B::SrcAlpha, B::OneMinusSrcAlpha);
    fadeWave.alphaGen = AlphaGen::Wave;
    fadeWave.alphaWave = makeWave(WaveFunc::Sawtooth, 0, 1, 0, 1);  // 0.25 at time 0.25

    const struct {
        const char* what;
        std::vector<ShaderStage> stages;
        // One texel per stage, matched by index. The discard row gives a single texel for two
        // stages, since the fold ends at the first.
        std::vector<Colour> texels;
        bool discarded;
        Colour expected;
    } cases[] = {
        {"lightmap doubled and capped, then filtered",
         {stageOf(StageImage::Lightmap), stageOf(StageImage::Image, B::DstColor, B::Zero)},
         {rgba(0.25f, 0.75f, 0.5f, 1), rgba(0.5f, 0.5f, 0.5f, 1)},
         false,
         rgba(0.25f, 0.5f, 0.5f, 1)},
        {"a white stage ignores its texel", {stageOf(StageImage::White)}, {rgba(0.1f, 0.1f, 0.1f, 0.1f)}, false,
         rgba(1, 1, 1, 1)},
        {"first stage failing its alpha test discards",
         {stageOf(StageImage::Image, B::One, B::Zero, AlphaTest::Ge128), stageOf(StageImage::White)},
         {rgba(1, 1, 1, 0.25f)},
         true,
         {}},
        {"a later stage failing its alpha test leaves what is there",
         {stageOf(StageImage::Image), stageOf(StageImage::Image, B::One, B::One, AlphaTest::Gt0)},
         {rgba(0.2f, 0.3f, 0.4f, 1), rgba(0.5f, 0.5f, 0.5f, 0)},
         false,
         rgba(0.2f, 0.3f, 0.4f, 1)},
        {"a later stage passing LT128 adds",
         {stageOf(StageImage::Image), stageOf(StageImage::Image, B::One, B::One, AlphaTest::Lt128)},
         {rgba(0.2f, 0.3f, 0.4f, 1), rgba(0.5f, 0.5f, 0.5f, 0.25f)},
         false,
         rgba(0.7f, 0.8f, 0.9f, 1)},
        // The vertex colour is light: doubled and capped like a lightmap,
        // (0.5, 0.25, 1) reads (1, 0.5, 1).
        {"rgbGen const clamps each stage, vertex light filters",
         {constColour, vertexColour},
         {rgba(0.5f, 0.5f, 0.5f, 1), rgba(1, 1, 1, 1)},
         false,
         rgba(0.25f, 0.5f, 0.0f, 1)},
        {"oneMinusVertex with alphaConst, added and clamped",
         {stageOf(StageImage::Image), oneMinus},
         {rgba(0.9f, 0.9f, 0.9f, 1), rgba(1, 1, 1, 1)},
         false,
         rgba(0.9f, 1.0f, 0.9f, 1)},
        {"alphaGen wave blends by the wave",
         {stageOf(StageImage::White), fadeWave},
         {rgba(1, 1, 1, 1), rgba(0, 0, 0, 1)},
         false,
         rgba(0.75f, 0.75f, 0.75f, 0.8125f)},
    };
    for (const auto& c : cases) {
        GameShader g;
        g.stages = c.stages;
        FoldResult r = foldStages(g, 0, static_cast<int>(c.stages.size()), c.texels.data(),
                                  static_cast<int>(c.texels.size()), vertex, 0.25f);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(r.discarded, c.discarded);
        // A discarded pixel has no colour to compare; its expected value is a placeholder.
        if (c.discarded) continue;
        EXPECT_NEAR(r.colour.r, c.expected.r, 1e-5f);
        EXPECT_NEAR(r.colour.g, c.expected.g, 1e-5f);
        EXPECT_NEAR(r.colour.b, c.expected.b, 1e-5f);
        EXPECT_NEAR(r.colour.a, c.expected.a, 1e-5f);
    }
}

TEST(ShaderEvalFold, SkyStagesBlendOntoTheBox) {
    GameShader g;
    g.stages = {stageOf(StageImage::Image, BlendFactor::One, BlendFactor::One),
                stageOf(StageImage::Image, BlendFactor::One, BlendFactor::Zero, AlphaTest::Gt0)};
    const Colour texels[] = {rgba(0.25f, 0, 0, 1), rgba(0, 0, 0, 0)};
    // The last two arguments start the fold from the box colour instead of treating the first
    // stage as the base. Red adds up to 0.5 + 0.25 = 0.75; the second layer has alpha 0, fails its
    // test, and so its black does not replace the sum.
    FoldResult r = foldStages(g, 0, 2, texels, 2, Colour(), 0, true, rgba(0.5f, 0.5f, 0.5f, 1));
    EXPECT_FALSE(r.discarded);  // a failed test on the first cloud layer never discards the box
    EXPECT_NEAR(r.colour.r, 0.75f, 1e-6f);
    EXPECT_NEAR(r.colour.g, 0.5f, 1e-6f);
}

// An offset is the wave value times a direction: the normal for a wave deform, the given vector
// for a move. The wave has frequency 0 here, so the time of 3 plays no part.
TEST(ShaderEvalDeform, WaveAlongTheNormalAndMove) {
    Deform wave;
    wave.kind = DeformKind::Wave;
    wave.spread = 100;
    wave.wave = makeWave(WaveFunc::Sawtooth, 1, 2, 0, 0);
    // Phase (x+y+z)/100 = 0.25: 1 + 2 * 0.25.
    Vec3 o = deformOffset(wave, Vec3(10, 5, 10), Vec3(0, 0, 1), 3);
    EXPECT_NEAR(o.z, 1.5f, 1e-5f);
    EXPECT_EQ(o.x, 0);
    // A spread of 0 must not become a division by zero. The sawtooth stays at phase 0, which
    // leaves the base of 1.
    wave.spread = 0;  // no phase from the position
    EXPECT_NEAR(deformOffset(wave, Vec3(10, 5, 10), Vec3(0, 1, 0), 3).y, 1.0f, 1e-5f);

    Deform move;
    move.kind = DeformKind::Move;
    move.move[0] = 2, move.move[1] = 0, move.move[2] = -4;
    move.wave = makeWave(WaveFunc::Square, 0, 1, 0, 1);
    Vec3 m = deformOffset(move, Vec3(), Vec3(), 0.75f);  // square: -1
    EXPECT_FLOAT_EQ(m.x, -2);
    EXPECT_FLOAT_EQ(m.z, 4);

    // A bulge is expected to add no offset, even with a usable normal and a time other than 0.
    Deform bulge;
    bulge.kind = DeformKind::Bulge;
    Vec3 b = deformOffset(bulge, Vec3(1, 2, 3), Vec3(0, 0, 1), 1);
    EXPECT_EQ(b.x + b.y + b.z, 0);
}

// The segment from eye to point is clipped to the brush, and the length left inside is divided by
// the full distance and capped at 1. From x = -50 to 50 the part inside is 50 long, so a full
// distance of 100 gives 0.5.
TEST(ShaderEvalFog, DistanceInsideTheBrush) {
    // The box 0..100 on every axis.
    const float box[6][4] = {{1, 0, 0, 100}, {-1, 0, 0, 0}, {0, 1, 0, 100},
                             {0, -1, 0, 0},  {0, 0, 1, 100}, {0, 0, -1, 0}};
    const struct {
        const char* what;
        Vec3 eye, point;
        float full, expected;
    } cases[] = {
        {"both inside", {10, 50, 50}, {60, 50, 50}, 100, 0.5f},
        {"eye outside, through one face", {-50, 50, 50}, {50, 50, 50}, 100, 0.5f},
        {"crossing the whole brush", {-50, 50, 50}, {150, 50, 50}, 400, 0.25f},
        {"full beyond the distance", {10, 50, 50}, {90, 50, 50}, 20, 1.0f},
        {"missing the brush", {-50, 150, 50}, {150, 150, 50}, 10, 0.0f},
        {"parallel outside a plane", {-10, 50, 50}, {-10, 60, 50}, 10, 0.0f},
        // A distance of 0 or less is read as 1 by the shader reader
        // (shaderfile_test); the fog is drawn with what it read.
        {"a full distance of 1", {10, 50, 50}, {10.5f, 50, 50}, 1, 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(fogFactor(box, 6, c.eye, c.point, c.full), c.expected, 1e-5f) << c.what;
}

// The largest component of the direction picks the face, and the other two divided by it run from
// -1 to 1 and are mapped to 0..1. For (1, -0.5, 0.5) on face 3, s = 0.5 + 0.5 * 0.5 = 0.75 and t =
// 0.5 - 0.5 * 0.5 = 0.25, since t grows downwards.
TEST(ShaderEvalSky, BoxFacesAndDome) {
    const struct {
        Vec3 dir;
        int face;
        TexCoord st;
    } cases[] = {
        {{1, 0, 0}, 3, {0.5f, 0.5f}},     {{1, -0.5f, 0.5f}, 3, {0.75f, 0.25f}},  // ft: right is -Y, up +Z
        {{-1, 0.5f, 0}, 2, {0.75f, 0.5f}}, {{0.5f, 1, 0}, 1, {0.75f, 0.5f}},
        {{0.5f, -1, 0}, 0, {0.25f, 0.5f}}, {{0.5f, 0, 1}, 4, {0.5f, 0.75f}},    // up: image up is -X
        {{0.5f, 0, -1}, 5, {0.5f, 0.25f}},
    };
    for (const auto& c : cases) {
        TexCoord st;
        EXPECT_EQ(skyBoxFace(c.dir, &st), c.face);
        EXPECT_NEAR(st.s, c.st.s, 1e-6f);
        EXPECT_NEAR(st.t, c.st.t, 1e-6f);
    }

    TexCoord top = skyDomeCoord(Vec3(0, 0, 1), 128);
    EXPECT_NEAR(top.s, 0, 1e-6f);
    EXPECT_NEAR(top.t, 0, 1e-6f);
    // Level with the eye the dome is reached at sqrt(r^2 - (r - h)^2): a
    // lower dome curves down sooner, so the horizon is nearer.
    const float r = kSkyDomeRadius;
    // Two heights are used so that a result which ignores the height cannot pass.
    for (float h : {128.0f, 512.0f}) {
        TexCoord side = skyDomeCoord(Vec3(1, 0, 0), h);
        EXPECT_NEAR(side.s, std::sqrt(r * r - (r - h) * (r - h)) / r, 1e-4f) << h;
    }
    // Heights outside 8..r are clamped, never NaN.
    for (float h : {0.0f, -5.0f, 1e9f, kNaN}) {
        TexCoord st = skyDomeCoord(Vec3(0.3f, 0.2f, 0.1f), h);
        EXPECT_TRUE(std::isfinite(st.s) && std::isfinite(st.t)) << h;
    }
}

}  // namespace
