/*
 * Turns one game shader into GL state and GLSL text: a planner splits its stages into passes, and
 * a generator writes a vertex and a fragment program for a pass. The fragment body is written
 * first, since writing it decides which uniforms, varyings and helper functions the declarations
 * above it must name; the vertex program follows and fills exactly those varyings. The shader's
 * numbers never enter the texts: they travel as uniforms, listed by one function that serves both
 * the generator and the caller who sets the values. Stage and modifier counts are cut to the same
 * caps wherever they are walked, so names and values stay in step.
 */
#include "gameshaders/shaderprogram.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gameshaders/shadereval.h"

// The GLSL below mirrors the tests' CPU oracle, tests/support/shaderoracle.cpp,
// line for line (waves, coordinates, colours, blending, fog, the sky's box
// and dome); a change to one is a change to the other, and the read-back
// test compares them.

namespace {

// When `blends` is false the two factors are not looked at, so they may hold anything; writeStage
// therefore puts One and Zero in their place for such a stage.
bool replaces(const ShaderStage& stage) {
    return !stage.blends || (stage.blendSrc == BlendFactor::One && stage.blendDst == BlendFactor::Zero);
}

// The stages a pass computes, within the shader and the caps.
struct StageRange {
    size_t first = 0;
    size_t count = 0;
};

// Clips the pass to the stages that exist. A negative start, a count of zero or less, or a start
// past the end gives an empty range, over which the callers' loops simply do not run. With 3
// stages, a pass of first 2 and count 4 becomes first 2, count min(4, 3 - 2) = 1.
StageRange passStages(const GameShader& shader, const ShaderPass& pass) {
    size_t total = std::min(shader.stages.size(), kMaxShaderStages);
    StageRange r;
    if (pass.firstStage < 0 || pass.stageCount <= 0 || static_cast<size_t>(pass.firstStage) >= total) {
        r.first = total;
        return r;
    }
    r.first = static_cast<size_t>(pass.firstStage);
    r.count = std::min(static_cast<size_t>(pass.stageCount), total - r.first);
    return r;
}

// collectUniforms and writeStage both loop to this bound. If one of them went further, the text
// would name a uniform that is not declared, or declare one that nothing reads.
size_t texModCount(const ShaderStage& stage) {
    return std::min(stage.tcMods.size(), kMaxStageTexMods);
}

// Shared by collectUniforms and vertexProgram for the same reason as texModCount.
size_t deformCount(const GameShader& shader) {
    return std::min(shader.deforms.size(), kMaxShaderDeforms);
}

bool hasFarBox(const GameShader& shader, const ProgramVariant& variant) {
    return variant.sky && !shader.farBox.empty();
}

std::string num(size_t v) {
    return std::to_string(v);
}

// Uniform names of the shader's numbers.
std::string stageName(const char* what, size_t k) {
    // k is the stage's index in the whole shader, not in the pass: the third pass of a split
    // shader, which computes stage 2 alone, still reads "rgbConst2" and "stage2".
    return what + num(k);
}
// The underscore keeps names apart: stage 1 with modifier 12 and stage 11 with modifier 2 would
// otherwise both be "tcMod112".
std::string texModName(size_t k, size_t j) {
    return "tcMod" + num(k) + "_" + num(j);
}
std::string deformName(size_t j) {
    return "deform" + num(j);
}

// NaN and the infinities become 0, so one bad number cannot spread through the arithmetic of every
// fragment.
float finite(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

// Values beyond `components` are stored as 0 and are not part of the GLSL type.
void addUniform(std::vector<ShaderUniform>& out, std::string name, int components, float a, float b = 0,
                float c = 0, float d = 0) {
    ShaderUniform u;
    u.name = std::move(name);
    u.components = components;
    u.values[0] = finite(a);
    u.values[1] = finite(b);
    u.values[2] = finite(c);
    u.values[3] = finite(d);
    out.push_back(std::move(u));
}

// The order base, amp, phase, freq is what the wave functions read as w.x, w.y, w.z and w.w;
// change it only together with waveFunctionBody.
void addWave(std::vector<ShaderUniform>& out, std::string name, const Wave& w) {
    addUniform(out, std::move(name), 4, w.base, w.amp, w.phase, w.freq);
}

// Whether the stage's texture is read at all (a white stage is constant).
bool samples(const ShaderStage& stage) {
    return stage.source != StageImage::White;
}

// Cloud layers read their coordinates off the dome.
bool usesDome(const GameShader& shader, const StageRange& r, const ProgramVariant& variant) {
    if (!variant.sky) return false;
    for (size_t k = r.first; k < r.first + r.count; ++k)
        if (samples(shader.stages[k])) return true;
    return false;
}

// Every number the pass's program declares, in the order the generator
// declares them; the generator and passUniforms both come through here, so a
// declared uniform always has a value.
std::vector<ShaderUniform> collectUniforms(const GameShader& shader, const ShaderPass& pass,
                                           const ProgramVariant& variant, size_t* vertexCount = nullptr) {
    // The deformations' numbers come first because they alone belong to the vertex program. The
    // conditions below have to match those under which vertexProgram, writeStage and writeTexMod
    // write a name, or the program will not compile.
    std::vector<ShaderUniform> out;
    for (size_t j = 0; j < deformCount(shader); ++j) {
        const Deform& d = shader.deforms[j];
        if (d.kind == DeformKind::Wave) {
            addWave(out, deformName(j), d.wave);
            // The "b" uniform is multiplied by p.x + p.y + p.z in the vertex program and added to
            // the wave's phase, so vertices at different places move out of step.
            addUniform(out, deformName(j) + "b", 1, deformSpreadFactor(d));
        } else if (d.kind == DeformKind::Move) {
            addWave(out, deformName(j), d.wave);
            addUniform(out, deformName(j) + "b", 3, d.move[0], d.move[1], d.move[2]);
        }
    }
    // The split point: entries before it are declared in the vertex program, entries from it on in
    // the fragment program.
    if (vertexCount) *vertexCount = out.size();
    StageRange r = passStages(shader, pass);
    for (size_t k = r.first; k < r.first + r.count; ++k) {
        const ShaderStage& s = shader.stages[k];
        if (s.rgbGen == ColourGen::Const)
            addUniform(out, stageName("rgbConst", k), 3, s.rgbConst[0], s.rgbConst[1], s.rgbConst[2]);
        if (s.rgbGen == ColourGen::Wave) addWave(out, stageName("rgbWave", k), s.rgbWave);
        if (s.alphaGen == AlphaGen::Const) addUniform(out, stageName("alphaConst", k), 1, s.alphaConst);
        if (s.alphaGen == AlphaGen::Wave) addWave(out, stageName("alphaWave", k), s.alphaWave);
        // The colour and alpha generators above apply to a white stage too, but it has no
        // coordinates, so its tcGen and tcMods need no uniforms.
        if (!samples(s)) continue;
        // Under the sky variant coordinates come off the dome and the stage's own tcGen is not
        // used, so its vectors would be declared for nothing.
        if (!variant.sky && stageTexGen(s) == TexGen::Vector) {
            const float(*v)[3] = s.tcGenVectors;
            addUniform(out, stageName("tcVectorS", k), 3, v[0][0], v[0][1], v[0][2]);
            addUniform(out, stageName("tcVectorT", k), 3, v[1][0], v[1][1], v[1][2]);
        }
        for (size_t j = 0; j < texModCount(s); ++j) {
            const TexMod& m = s.tcMods[j];
            const float* v = m.values;
            switch (m.kind) {
                case TexModKind::Scroll:
                case TexModKind::Scale:
                    addUniform(out, texModName(k, j), 2, v[0], v[1]);
                    break;
                case TexModKind::Rotate:
                    addUniform(out, texModName(k, j), 1, v[0]);
                    break;
                case TexModKind::Stretch:
                    addWave(out, texModName(k, j), m.wave);
                    break;
                case TexModKind::Transform:
                    addUniform(out, texModName(k, j), 4, v[0], v[1], v[2], v[3]);
                    // A transform has six numbers, too many for one vec4: the 2x2 matrix goes in
                    // the first uniform, the translation in the "b" one.
                    addUniform(out, texModName(k, j) + "b", 2, v[4], v[5]);
                    break;
                case TexModKind::Turb:
                    // Turb leaves out the wave's base, so here x is amp, y is phase and z is freq,
                    // unlike the four of addWave.
                    addUniform(out, texModName(k, j), 3, m.wave.amp, m.wave.phase, m.wave.freq);
                    break;
            }
        }
    }
    // Declared under the same test that makes generatePassProgram add the skyDome helper, the one
    // reader of cloudHeight.
    if (usesDome(shader, r, variant)) addUniform(out, "cloudHeight", 1, shader.cloudHeight);
    return out;
}

const char* glslType(int components) {
    switch (components) {
        case 2:
            return "vec2";
        case 3:
            return "vec3";
        case 4:
            return "vec4";
        default:
            return "float";
    }
}

const char* waveFunctionName(WaveFunc f) {
    switch (f) {
        case WaveFunc::Sin:
            return "waveSin";
        case WaveFunc::Triangle:
            return "waveTriangle";
        case WaveFunc::Square:
            return "waveSquare";
        case WaveFunc::Sawtooth:
            return "waveSawtooth";
        case WaveFunc::InverseSawtooth:
            return "waveInverseSawtooth";
        case WaveFunc::Noise:
            return "waveNoise";
    }
    return "waveSin";
}

// Sizes Text::waves, which is indexed by the value of a WaveFunc. A new wave function needs this
// count raised and a case in both switches around it.
constexpr int kWaveFuncCount = 6;

// w = (base, amp, phase, freq); p an extra phase.
const char* waveFunctionBody(WaveFunc f) {
    switch (f) {
        case WaveFunc::Sin:
            // Taking fract before the sine keeps its argument within one turn, so precision is not
            // lost to a large multiple of two pi as time grows.
            return "{ return w.x + w.y * sin(6.283185307 * fract(w.z + p + time * w.w)); }\n";
        case WaveFunc::Triangle:
            // The inner shift by 0.25 makes the wave start at the middle and rise, like the sine.
            // For a cycle position of 0: fract(-0.25) = 0.75, 4 * 0.25 - 1 = 0. At 0.25: 4 * 0.5 -
            // 1 = 1. At 0.75: 4 * 0 - 1 = -1.
            return "{ return w.x + w.y * (4.0 * abs(fract(fract(w.z + p + time * w.w) - 0.25) - 0.5) - 1.0); }\n";
        case WaveFunc::Square:
            return "{ return w.x + w.y * (fract(w.z + p + time * w.w) < 0.5 ? 1.0 : -1.0); }\n";
        case WaveFunc::Sawtooth:
            // Runs from 0 up to 1, not from -1, so the result lies between base and base + amp;
            // the inverse below runs from 1 down towards 0.
            return "{ return w.x + w.y * fract(w.z + p + time * w.w); }\n";
        case WaveFunc::InverseSawtooth:
            return "{ return w.x + w.y * (1.0 - fract(w.z + p + time * w.w)); }\n";
        case WaveFunc::Noise:
            // Three sines whose weights 0.5, 0.3 and 0.2 add up to 1, so the sum stays within
            // -1..1. The position wraps at 8, where they have made 5, 11 and 23 whole turns (8 *
            // 0.625, 8 * 1.375, 8 * 2.875), so the wrap shows no jump.
            return "{\n"
                   "    float v = mod(w.z + p + time * w.w, 8.0);\n"
                   "    return w.x + w.y * (0.5 * sin(6.283185307 * 0.625 * v) + 0.3 * sin(6.283185307 * 1.375 * v + "
                   "1.7) + 0.2 * sin(6.283185307 * 2.875 * v + 4.1));\n"
                   "}\n";
    }
    return "";
}

// Collects one shader text: what it declares and which helpers it needs,
// decided while the body is written.
struct Text {
    // Statements of main() only; the flags below record what the text assembled around them has to
    // declare.
    std::string body;
    bool time = false;
    bool eye = false;
    bool waves[kWaveFuncCount] = {};

    // Returns a call expression and, as a side effect, marks the function and `time` as needed. It
    // must therefore run before helpers() and before the uniform declarations are written.
    // `uniform` is the name of a vec4 packed by addWave, `extraPhase` a GLSL float expression.
    std::string wave(const Wave& w, const std::string& uniform, const char* extraPhase = "0.0") {
        time = true;
        int f = static_cast<int>(w.func);
        // A value outside the enum would index past `waves`; it falls back to entry 0.
        if (f < 0 || f >= kWaveFuncCount) f = 0;
        waves[f] = true;
        return std::string(waveFunctionName(static_cast<WaveFunc>(f))) + "(" + uniform + ", " + extraPhase + ")";
    }

    // The functions read the global `time`, so this text has to stand after that uniform's
    // declaration.
    std::string helpers() const {
        std::string h;
        for (int f = 0; f < kWaveFuncCount; ++f) {
            if (!waves[f]) continue;
            h += "float ";
            h += waveFunctionName(static_cast<WaveFunc>(f));
            h += "(vec4 w, float p)\n";
            h += waveFunctionBody(static_cast<WaveFunc>(f));
        }
        return h;
    }
};

// Takes the half-open range from..to, clipped to the list, so an empty range gives no text.
std::string declarations(const std::vector<ShaderUniform>& uniforms, size_t from, size_t to) {
    std::string d;
    for (size_t i = from; i < to && i < uniforms.size(); ++i)
        d += std::string("uniform ") + glslType(uniforms[i].components) + " " + uniforms[i].name + ";\n";
    return d;
}

// The factor of one side of a blend as a GLSL expression over the stage's
// colour c and what is there, acc; null for zero.
const char* factorExpression(BlendFactor f) {
    // The empty string for One is distinct from null: it means the term is there but needs no
    // multiplication.
    switch (f) {
        case BlendFactor::Zero:
            return nullptr;
        case BlendFactor::One:
            return "";
        case BlendFactor::SrcColor:
            return "c";
        case BlendFactor::OneMinusSrcColor:
            return "(1.0 - c)";
        case BlendFactor::DstColor:
            return "acc";
        case BlendFactor::OneMinusDstColor:
            return "(1.0 - acc)";
        case BlendFactor::SrcAlpha:
            return "c.a";
        case BlendFactor::OneMinusSrcAlpha:
            return "(1.0 - c.a)";
        case BlendFactor::DstAlpha:
            return "acc.a";
        case BlendFactor::OneMinusDstAlpha:
            return "(1.0 - acc.a)";
        case BlendFactor::SrcAlphaSaturate:
            // The colour factor is limited by the room left in the alpha already there, while
            // alpha itself is taken whole.
            return "vec4(vec3(min(c.a, 1.0 - acc.a)), 1.0)";
    }
    return nullptr;
}

// Builds the sum from the terms that are not zero. DstColor with Zero gives "c * acc", One with
// One gives "c + acc", SrcAlpha with OneMinusSrcAlpha gives "c * c.a + acc * (1.0 - c.a)". Zero on
// both sides leaves no term, so black with alpha 0 is written out.
std::string blendExpression(BlendFactor src, BlendFactor dst) {
    std::string terms;
    const char* fs = factorExpression(src);
    const char* fd = factorExpression(dst);
    if (fs) terms = *fs ? std::string("c * ") + fs : std::string("c");
    if (fd) {
        if (!terms.empty()) terms += " + ";
        terms += *fd ? std::string("acc * ") + fd : std::string("acc");
    }
    return terms.empty() ? std::string("vec4(0.0)") : terms;
}

// Null means no test. The bound 0.5 lies between the byte values 127 / 255 = 0.498 and 128 / 255 =
// 0.502, so it parts 8-bit alphas exactly where the names say.
const char* alphaCondition(AlphaTest t) {
    switch (t) {
        case AlphaTest::Gt0:
            return "c.a > 0.0";
        case AlphaTest::Lt128:
            return "c.a < 0.5";
        case AlphaTest::Ge128:
            return "c.a >= 0.5";
        case AlphaTest::None:
            break;
    }
    return nullptr;
}

// Filled while the fragment body is written, then used for the declarations of both programs.
// Sharing one record keeps the two sides in agreement, which linking needs.
struct Varyings {
    bool tex0 = false, tex1 = false, colour = false, pos = false, normal = false;
};

// Each modifier rewrites `st` in place, so the order of the list matters: a scroll before a scale
// is scaled too, one after it is not. `a` is scratch shared by all of them.
void writeTexMod(Text& f, Varyings& in, const TexMod& m, size_t k, size_t j) {
    std::string u = texModName(k, j);
    switch (m.kind) {
        case TexModKind::Scroll:
            f.time = true;
            // Only the fraction of the offset is added, so the coordinates do not grow with time.
            f.body += "    st += fract(" + u + " * time);\n";
            break;
        case TexModKind::Scale:
            f.body += "    st *= " + u + ";\n";
            break;
        case TexModKind::Rotate:
            f.time = true;
            // The speed is in degrees per second; the angle is wrapped at 360 and then turned into
            // radians. The turn is about the texture's middle. At 90 degrees and time 1, a is
            // minus a quarter turn (cos 0, sin -1), so (1.0, 0.5) goes to (0.5, 0.0).
            f.body += "    a = -mod(" + u + " * time, 360.0) * 0.017453293;\n"
                      "    st = vec2(cos(a) * (st.x - 0.5) - sin(a) * (st.y - 0.5), sin(a) * (st.x - 0.5) + cos(a) * "
                      "(st.y - 0.5)) + 0.5;\n";
            break;
        case TexModKind::Stretch:
            // The wave's value is a divisor, so it is held at least 1/1024 away from zero with its
            // sign kept; the scale never exceeds 1024. A value of 2 moves the corner (1, 1) to 0.5
            // * 0.5 + 0.5 = 0.75 on both axes.
            f.body += "    a = " + f.wave(m.wave, u) + ";\n"
                      "    if (abs(a) < 0.0009765625) a = a < 0.0 ? -0.0009765625 : 0.0009765625;\n"
                      "    st = (st - 0.5) * (1.0 / a) + 0.5;\n";
            break;
        case TexModKind::Transform:
            // With the six numbers v0 to v5 this is s' = s * v0 + t * v2 + v4 and t' = s * v1 + t
            // * v3 + v5: the matrix is stored so that x and y weigh s, and z and w weigh t.
            f.body += "    st = vec2(st.x * " + u + ".x + st.y * " + u + ".z + " + u + "b.x, st.x * " + u +
                      ".y + st.y * " + u + ".w + " + u + "b.y);\n";
            break;
        case TexModKind::Turb:
            f.time = true;
            // The ripple depends on the place in the world, one full wave per 1024 units, so
            // neighbouring surfaces ripple together. It needs vPos even when the stage's
            // coordinates do not.
            in.pos = true;
            f.body += "    a = fract(" + u + ".y + time * " + u + ".z);\n"
                      "    st += " + u +
                      ".x * sin(6.283185307 * (vec2(vPos.x + vPos.z, vPos.y) * 0.0009765625 + a));\n";
            break;
    }
}

// Writes one stage in a fixed order: coordinates, their modifiers, the texture, colour, alpha,
// clamp, alpha test, blend. The result is left in `acc`, which the next stage blends onto. `first`
// means first in this pass, not in the shader.
void writeStage(Text& f, Varyings& in, const ShaderStage& s, size_t k, bool first, bool sky) {
    f.body += "    // stage " + num(k) + "\n";
    if (samples(s)) {
        if (sky) {
            f.eye = true;
            in.pos = true;
            // The dome is looked up by direction from the eye, so clouds do not shift as the
            // viewer walks.
            f.body += "    st = skyDome(vPos - eye);\n";
        } else {
            switch (stageTexGen(s)) {
                case TexGen::Base:
                    in.tex0 = true;
                    f.body += "    st = vTex0;\n";
                    break;
                case TexGen::Lightmap:
                    in.tex1 = true;
                    f.body += "    st = vTex1;\n";
                    break;
                case TexGen::Environment:
                    in.pos = in.normal = true;
                    f.eye = true;
                    f.body += "    st = environment();\n";
                    break;
                case TexGen::Vector:
                    in.pos = true;
                    // vPos is the position after deformation, so projected coordinates follow the
                    // moved vertex.
                    f.body += "    st = vec2(dot(vPos, " + stageName("tcVectorS", k) + "), dot(vPos, " +
                              stageName("tcVectorT", k) + "));\n";
                    break;
            }
        }
        for (size_t j = 0; j < texModCount(s); ++j) writeTexMod(f, in, s.tcMods[j], k, j);
        // Doubling and clamping come before the generators, so an rgbGen scales light that is
        // already limited: a texel of 0.75 is read as 1.0, and a constant of 0.5 then gives 0.5,
        // not 0.75.
        if (s.source == StageImage::Lightmap)
            f.body += "    c = texture2D(lightmap, st);\n    c.rgb = min(c.rgb * 2.0, 1.0);\n";
        else
            f.body += "    c = texture2D(" + stageName("stage", k) + ", st);\n";
    } else {
        f.body += "    c = vec4(1.0);\n";
    }
    switch (s.rgbGen) {
        case ColourGen::Identity:
            break;
        // Vertex colours are light, as lightmaps are: read at twice their
        // value, as $lightmap stages read theirs.
        case ColourGen::Vertex:
            in.colour = true;
            f.body += "    c.rgb *= min(vColour.rgb * 2.0, 1.0);\n";
            break;
        case ColourGen::OneMinusVertex:
            in.colour = true;
            f.body += "    c.rgb *= 1.0 - min(vColour.rgb * 2.0, 1.0);\n";
            break;
        case ColourGen::Const:
            f.body += "    c.rgb *= " + stageName("rgbConst", k) + ";\n";
            break;
        case ColourGen::Wave:
            // A wave may swing below 0 or above 1, depending on its base and amp; as a brightness
            // it is cut to that range first.
            f.body += "    c.rgb *= clamp(" + f.wave(s.rgbWave, stageName("rgbWave", k)) + ", 0.0, 1.0);\n";
            break;
    }
    switch (s.alphaGen) {
        case AlphaGen::Identity:
            break;
        case AlphaGen::Vertex:
            in.colour = true;
            f.body += "    c.a *= vColour.a;\n";
            break;
        case AlphaGen::OneMinusVertex:
            in.colour = true;
            f.body += "    c.a *= 1.0 - vColour.a;\n";
            break;
        case AlphaGen::Const:
            f.body += "    c.a *= " + stageName("alphaConst", k) + ";\n";
            break;
        case AlphaGen::Wave:
            f.body += "    c.a *= clamp(" + f.wave(s.alphaWave, stageName("alphaWave", k)) + ", 0.0, 1.0);\n";
            break;
    }
    // rgbConst and alphaConst arrive here without bounds. Clamping now gives the alpha test and
    // the blend the values a fixed-range colour would have.
    f.body += "    c = clamp(c, 0.0, 1.0);\n";
    const char* test = alphaCondition(s.alphaTest);
    // Blending the first stage with the frame is left to GL, using the factors in ShaderPass, so
    // the shader just hands on its colour. In a split shader each pass has one stage and so ends
    // here. Blending in the text as well would apply the factors twice.
    if (first && !sky) {
        if (test) f.body += std::string("    if (!(") + test + ")) discard;\n";
        f.body += "    acc = c;\n";
        return;
    }
    BlendFactor src = replaces(s) ? BlendFactor::One : s.blendSrc;
    BlendFactor dst = replaces(s) ? BlendFactor::Zero : s.blendDst;
    std::string assign = "acc = clamp(" + blendExpression(src, dst) + ", 0.0, 1.0);\n";
    // A failed test keeps what earlier stages, or the sky box, put into `acc`; a discard here
    // would throw those away too.
    if (test)
        f.body += std::string("    if (") + test + ") " + assign;
    else
        f.body += "    " + assign;
}

// Reflects the direction to the eye about the normal and uses the reflection's world y and z as
// coordinates. Looking straight along a normal of (1, 0, 0) gives r = (1, 0, 0) and so the image's
// middle, (0.5, 0.5). It reads eye, vPos and vNormal, which writeStage requests for the
// Environment case.
const char* kEnvironmentHelper =
    "vec2 environment()\n"
    "{\n"
    "    vec3 v = normalize(eye - vPos);\n"
    "    vec3 n = normalize(vNormal);\n"
    "    vec3 r = 2.0 * dot(n, v) * n - v;\n"
    "    return vec2(0.5 + 0.5 * r.y, 0.5 - 0.5 * r.z);\n"
    "}\n";

// Meets the view ray with a sphere of radius 1024 (1048576 is its square) centred 1024 - h below
// the eye, so its top is h above it. Straight up, d.z = 1 gives t = -(1024 - h) + 1024 = h and
// coordinates (0, 0). Level with h = 512, t = sqrt(1048576 - 262144), about 887, or 0.87 of a
// repeat from the centre.
const char* kSkyDomeHelper =
    "vec2 skyDome(vec3 dir)\n"
    "{\n"
    "    float h = clamp(cloudHeight, 8.0, 1024.0);\n"
    "    vec3 d = normalize(dir);\n"
    "    float cz = -(1024.0 - h);\n"
    "    float b = d.z * cz;\n"
    "    float t = b + sqrt(max(b * b - cz * cz + 1048576.0, 0.0));\n"
    "    return d.xy * t * (1.0 / 1024.0);\n"
    "}\n";

// Dividing by the largest component brings the other two into -1..1, which is mapped to 0..1. For
// d = (2, 1, 0) the x axis wins and ft is read at (0.5 - 0.25, 0.5) = (0.25, 0.5). Ties go to x,
// then y. A zero direction also takes the x branch, where m becomes 1 so that nothing is divided
// by zero.
const char* kSkyBoxHelper =
    "uniform sampler2D skyRt;\nuniform sampler2D skyLf;\nuniform sampler2D skyBk;\n"
    "uniform sampler2D skyFt;\nuniform sampler2D skyUp;\nuniform sampler2D skyDn;\n"
    "vec4 skyBox(vec3 d)\n"
    "{\n"
    "    vec3 a = abs(d);\n"
    "    if (a.x >= a.y && a.x >= a.z) {\n"
    "        float m = a.x > 0.0 ? a.x : 1.0;\n"
    "        if (d.x > 0.0) return texture2D(skyFt, vec2(0.5 - 0.5 * d.y / m, 0.5 - 0.5 * d.z / m));\n"
    "        return texture2D(skyBk, vec2(0.5 + 0.5 * d.y / m, 0.5 - 0.5 * d.z / m));\n"
    "    }\n"
    "    if (a.y >= a.z) {\n"
    "        if (d.y > 0.0) return texture2D(skyLf, vec2(0.5 + 0.5 * d.x / a.y, 0.5 - 0.5 * d.z / a.y));\n"
    "        return texture2D(skyRt, vec2(0.5 - 0.5 * d.x / a.y, 0.5 - 0.5 * d.z / a.y));\n"
    "    }\n"
    "    if (d.z > 0.0) return texture2D(skyUp, vec2(0.5 - 0.5 * d.y / a.z, 0.5 + 0.5 * d.x / a.z));\n"
    "    return texture2D(skyDn, vec2(0.5 - 0.5 * d.y / a.z, 0.5 - 0.5 * d.x / a.z));\n"
    "}\n";

// FOG_PLANES stands for the variant's count of planes.
const char* kFogHelper =
    "uniform vec4 fogPlanes[FOG_PLANES];\n"
    "uniform vec4 fogColour;\n"
    "float fogAmount(vec3 p)\n"
    "{\n"
    "    vec3 seg = p - eye;\n"
    "    float t0 = 0.0;\n"
    "    float t1 = 1.0;\n"
    // A fixed count without branches, so the compiler unrolls it and every
    // fragment runs the same instructions.
    "    for (int i = 0; i < FOG_PLANES; ++i) {\n"
    "        float f0 = dot(fogPlanes[i].xyz, eye) - fogPlanes[i].w;\n"
    "        float dn = dot(fogPlanes[i].xyz, seg);\n"
    "        float t = -f0 / (dn == 0.0 ? 1.0 : dn);\n"
    "        t1 = dn > 0.0 ? min(t1, t) : (dn == 0.0 && f0 > 0.0 ? -1.0 : t1);\n"
    "        t0 = dn < 0.0 ? max(t0, t) : t0;\n"
    "    }\n"
    "    return clamp(max(t1 - t0, 0.0) * length(seg) / fogColour.a, 0.0, 1.0);\n"
    "}\n";

static_assert(kMaxFogPlanes == 16, "the fog helper's array and loop are sized for kMaxFogPlanes");

std::string varyingDeclarations(const Varyings& v) {
    std::string d;
    if (v.tex0) d += "varying vec2 vTex0;\n";
    if (v.tex1) d += "varying vec2 vTex1;\n";
    if (v.colour) d += "varying vec4 vColour;\n";
    if (v.pos) d += "varying vec3 vPos;\n";
    if (v.normal) d += "varying vec3 vNormal;\n";
    return d;
}

// GLSL matrices are indexed by column first, so taking element 0 of three columns reads a row: the
// camera's x axis in the space of gl_Vertex. kCameraUp does the same for its y axis.
const char* kCameraRight = "vec3(gl_ModelViewMatrix[0][0], gl_ModelViewMatrix[1][0], gl_ModelViewMatrix[2][0])";
const char* kCameraUp = "vec3(gl_ModelViewMatrix[0][1], gl_ModelViewMatrix[1][1], gl_ModelViewMatrix[2][1])";

// `count` is the split point from collectUniforms and `out` the varyings the fragment text asked
// for, so this runs after that text is done. Deformations act on p and n one after another in the
// shader's order.
std::string vertexProgram(const GameShader& shader, const std::vector<ShaderUniform>& uniforms, size_t count,
                          const Varyings& out) {
    Text v;
    bool sprite = false;
    for (size_t j = 0; j < deformCount(shader); ++j) {
        const Deform& d = shader.deforms[j];
        std::string u = deformName(j);
        switch (d.kind) {
            case DeformKind::Wave:
                // The vertex moves along its normal. p here already contains the earlier
                // deformations, so they shift this wave's phase as well.
                v.body += "    p += n * " + v.wave(d.wave, u, ("(p.x + p.y + p.z) * " + u + "b").c_str()) + ";\n";
                break;
            case DeformKind::Move:
                v.body += "    p += " + u + "b * " + v.wave(d.wave, u) + ";\n";
                break;
            case DeformKind::Bulge:
            case DeformKind::Normal:
                break;
            case DeformKind::Autosprite:
                // p is rebuilt from the quad's centre and corner, which drops whatever earlier
                // deformations did to it; those that follow act on the turned quad.
                sprite = true;
                v.body += std::string("    right = normalize(") + kCameraRight + ");\n    up = normalize(" + kCameraUp +
                          ");\n"
                          "    p = spriteCentre + right * spriteCorner.x + up * spriteCorner.y;\n"
                          "    n = cross(right, up);\n";
                break;
            case DeformKind::Autosprite2:
                sprite = true;
                v.eye = true;
                // Across the long axis, turned so that the quad's front
                // faces the eye; seen along the axis, the camera's right
                // serves. A view transform that mirrors (as the viewer's
                // own does) turns the sense of world cross products, so it
                // turns `up` with it.
                v.body += "    up = cross(eye - spriteCentre, spriteAxis);\n"
                          "    if (dot(cross(gl_ModelViewMatrix[0].xyz, gl_ModelViewMatrix[1].xyz),\n"
                          "            gl_ModelViewMatrix[2].xyz) < 0.0) up = -up;\n"
                          "    right = length(up) > 0.0001 ? normalize(up) : normalize(" +
                          std::string(kCameraRight) +
                          ");\n"
                          "    p = spriteCentre + spriteAxis * spriteCorner.x + right * spriteCorner.y;\n"
                          "    n = cross(spriteAxis, right);\n";
                break;
        }
    }
    // Assembled last, as `time`, `eye` and the wave functions are known only once the body exists.
    std::string t = "#version 110\n";
    if (v.time) t += "uniform float time;\n";
    if (v.eye) t += "uniform vec3 eye;\n";
    t += declarations(uniforms, 0, count);
    if (sprite) t += "attribute vec3 spriteCentre;\nattribute vec3 spriteAxis;\nattribute vec2 spriteCorner;\n";
    t += varyingDeclarations(out);
    t += v.helpers();
    t += "void main()\n{\n    vec3 p = gl_Vertex.xyz;\n";
    // n is declared only when a deformation wrote something. The choice of vNormal's source
    // further down uses the same test and has to stay in line with this one.
    if (!v.body.empty()) t += "    vec3 n = gl_Normal;\n";
    if (sprite) t += "    vec3 right;\n    vec3 up;\n";
    t += v.body;
    t += "    gl_Position = gl_ModelViewProjectionMatrix * vec4(p, 1.0);\n";
    if (out.tex0) t += "    vTex0 = gl_MultiTexCoord0.xy;\n";
    if (out.tex1) t += "    vTex1 = gl_MultiTexCoord1.xy;\n";
    if (out.colour) t += "    vColour = gl_Color;\n";
    // Fog, environment and sky directions are computed from the deformed position, not from
    // gl_Vertex.
    if (out.pos) t += "    vPos = p;\n";
    if (out.normal) t += v.body.empty() ? "    vNormal = gl_Normal;\n" : "    vNormal = n;\n";
    t += "}\n";
    return t;
}

}  // namespace

std::vector<ShaderPass> planShaderPasses(const GameShader& shader, bool multipass) {
    std::vector<ShaderPass> passes;
    // Stages beyond the cap get no pass.
    int32_t n = static_cast<int32_t>(std::min(shader.stages.size(), kMaxShaderStages));
    if (n == 0) {
        // A default pass has a stage count of 0, which passStages turns into an empty range,
        // leaving the sky box as the whole body.
        if (shader.sky && !shader.farBox.empty()) passes.push_back(ShaderPass{});
        return passes;
    }
    const ShaderStage& first = shader.stages[0];
    // A sky is folded even under `multipass` because its stages blend onto the box inside the
    // shader. `blends` stays false in both cases, since the result already includes every stage.
    // Three stages with an opaque first give one pass of 0..2; under `multipass` they give three
    // passes of one stage each.
    if (shader.sky || (!multipass && replaces(first))) {
        ShaderPass p;
        p.firstStage = 0;
        p.stageCount = n;
        p.depthEqual = first.depthEqual;
        passes.push_back(p);
        return passes;
    }
    for (int32_t k = 0; k < n; ++k) {
        const ShaderStage& s = shader.stages[static_cast<size_t>(k)];
        ShaderPass p;
        p.firstStage = k;
        p.stageCount = 1;
        p.blends = !replaces(s);
        // An opaque pass keeps the default One and Zero, so both ways of writing an opaque stage
        // lead to the same GL state.
        if (p.blends) {
            p.blendSrc = s.blendSrc;
            p.blendDst = s.blendDst;
        }
        p.depthEqual = s.depthEqual;
        // A stage that replaces what is there writes depth whatever its own depthWrite says; a
        // blended one does so only on request.
        p.depthWrite = !p.blends || s.depthWrite;
        passes.push_back(p);
    }
    return passes;
}

bool passesOrderFree(const GameShader& shader, bool multipass) {
    if (shader.nodraw || shader.polygonOffset) return false;
    const size_t n = std::min(shader.stages.size(), kMaxShaderStages);
    // Every stage counts, also the later ones of a folded pass, where a failed test would only
    // leave that stage out.
    for (size_t k = 0; k < n; ++k)
        if (shader.stages[k].alphaTest != AlphaTest::None) return false;
    const std::vector<ShaderPass> passes = planShaderPasses(shader, multipass);
    // Without passes there is no first pass to look at, and front() on an empty list is undefined.
    if (passes.empty()) return false;
    const ShaderPass& first = passes.front();
    return !first.blends && first.depthWrite && !first.depthEqual;
}

// Control runs box, stages, fog for the body, then the declarations and helpers it asked for, then
// the vertex program.
GeneratedProgram generatePassProgram(const GameShader& shader, const ShaderPass& pass,
                                     const ProgramVariant& variant) {
    size_t vertexCount = 0;
    std::vector<ShaderUniform> uniforms = collectUniforms(shader, pass, variant, &vertexCount);
    StageRange r = passStages(shader, pass);

    Text f;
    Varyings in;
    bool box = hasFarBox(shader, variant);
    if (box) {
        f.eye = true;
        in.pos = true;
        // The box becomes the starting colour, onto which the cloud stages blend with their own
        // factors.
        f.body += "    acc = skyBox(vPos - eye);\n";
    }
    // Indexed by the shader's stage number; passStages keeps k below kMaxShaderStages.
    bool sampler[kMaxShaderStages] = {};
    bool lightmap = false;
    for (size_t k = r.first; k < r.first + r.count; ++k) {
        const ShaderStage& s = shader.stages[k];
        writeStage(f, in, s, k, k == r.first, variant.sky);
        if (s.source == StageImage::Image) sampler[k] = true;
        if (s.source == StageImage::Lightmap) lightmap = true;
    }
    // Fog comes after the last stage so that it covers the finished colour. Alpha is left alone,
    // so blending with the frame by source alpha keeps its weight.
    if (variant.fogged) {
        f.eye = true;
        in.pos = true;
        f.body += "    acc.rgb = mix(acc.rgb, fogColour.rgb, fogAmount(vPos));\n";
    }

    // GLSL needs names declared before use: the helpers read time, eye, cloudHeight and the
    // varyings, so they follow all of these.
    std::string t = "#version 110\n";
    if (f.time) t += "uniform float time;\n";
    if (f.eye) t += "uniform vec3 eye;\n";
    if (lightmap) t += "uniform sampler2D lightmap;\n";
    for (size_t k = 0; k < kMaxShaderStages; ++k)
        if (sampler[k]) t += "uniform sampler2D " + stageName("stage", k) + ";\n";
    t += declarations(uniforms, vertexCount, uniforms.size());
    t += varyingDeclarations(in);
    t += f.helpers();
    if (usesDome(shader, r, variant)) t += kSkyDomeHelper;
    if (box) t += kSkyBoxHelper;
    if (in.normal) t += kEnvironmentHelper;
    // The fog helper clips the segment from eye to fragment against each plane, keeping t0..t1
    // inside. With the plane z <= 0, the eye at z = 100 and the fragment straight below at z =
    // -100, f0 = 100 and dn = -200 give t0 = 0.5; half of the 200 units lies in fog, so the amount
    // is 100 / fogColour.a. A segment parallel to a plane and outside it sets t1 to -1, which
    // gives no fog.
    if (variant.fogged) {
        // A GLSL array may not have size zero, so 0 or less becomes 1, and a count above
        // kMaxFogPlanes is cut to it. The number is written into the text, so each plane count
        // makes a program of its own.
        const int32_t planes = std::max<int32_t>(1, std::min<int32_t>(kMaxFogPlanes, variant.fogPlanes));
        std::string helper = kFogHelper;
        const std::string mark = "FOG_PLANES";
        // The search resumes where the digits were put; they cannot contain the mark, so the loop
        // ends.
        for (size_t at = helper.find(mark); at != std::string::npos; at = helper.find(mark, at))
            helper.replace(at, mark.size(), std::to_string(planes));
        t += helper;
    }
    // Opaque black is what sky stages blend onto when there is no far box.
    t += "void main()\n{\n    vec4 acc = vec4(0.0, 0.0, 0.0, 1.0);\n";
    // Scratch variables shared by all stages; a pass of the box alone uses none of them.
    if (r.count > 0) t += "    vec4 c;\n    vec2 st;\n    float a;\n";
    t += f.body;
    t += "    gl_FragColor = acc;\n}\n";

    GeneratedProgram program;
    program.fragmentSource = std::move(t);
    // `in` is complete only now that every stage and the fog have been written.
    program.vertexSource = vertexProgram(shader, uniforms, vertexCount, in);
    return program;
}

// Returns the numbers of both programs in one list. Pass the same shader, pass and variant as to
// generatePassProgram, or the names will not match the program's.
std::vector<ShaderUniform> passUniforms(const GameShader& shader, const ShaderPass& pass,
                                        const ProgramVariant& variant) {
    return collectUniforms(shader, pass, variant);
}
