/*
 * Checks generated GLSL against a real driver in two ways: passes of random shaders must compile
 * and link, and hand-written cases must draw the colour that the CPU code computes. In both,
 * planShaderPasses splits a shader into passes, generatePassProgram writes the two source texts
 * and buildProgram turns them into a GL program. For the drawn cases, ReadBack renders a full quad
 * into a small framebuffer and returns one pixel, which is compared with foldStages or fogFactor
 * given the same inputs. Uniforms and textures have to be set while the program is current and
 * before the draw.
 */
#include "gameshaders/shaderprogram.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "gltestcontext.h"
#include "randomshader.h"
#include "shaderoracle.h"

namespace {

// A byte source for the random shader generator. std::mt19937 yields the same sequence for a seed
// on every platform, so a failing shader can be reproduced.
struct SeededBytes {
    std::mt19937 rng;
    explicit SeededBytes(uint32_t seed) : rng(seed) {}
    uint8_t next() { return static_cast<uint8_t>(rng() & 0xff); }
};

// The buffer starts zeroed, so a driver that writes nothing gives an empty string. GL cuts a
// longer log to fit and still terminates it.
std::string shaderLog(GLuint object, bool program) {
    char log[4096] = {};
    if (program)
        glGetProgramInfoLog(object, sizeof(log), nullptr, log);
    else
        glGetShaderInfoLog(object, sizeof(log), nullptr, log);
    return log;
}

// Compiles and links; 0 with the driver's log in *log on failure.
GLuint buildProgram(const GeneratedProgram& source, std::string* log) {
    // Both shaders are compiled even when the first one fails, so a single log can show the errors
    // of both. Linking is tried only when both compiled.
    GLuint shaders[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
    const char* texts[2] = {source.vertexSource.c_str(), source.fragmentSource.c_str()};
    GLuint program = glCreateProgram();
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        glShaderSource(shaders[i], 1, &texts[i], nullptr);
        glCompileShader(shaders[i]);
        GLint compiled = 0;
        glGetShaderiv(shaders[i], GL_COMPILE_STATUS, &compiled);
        if (!compiled) {
            *log += (i == 0 ? "vertex: " : "fragment: ") + shaderLog(shaders[i], false);
            ok = false;
        }
        glAttachShader(program, shaders[i]);
    }
    if (ok) {
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            *log += "link: " + shaderLog(program, true);
            ok = false;
        }
    }
    // An attached shader is only marked for deletion here and goes away with the program, so
    // callers have just the program to delete.
    for (GLuint s : shaders) glDeleteShader(s);
    if (!ok) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

TEST(ShaderProgramGL, ProgramsOfThousandsOfRandomShadersCompileAndLink) {
    REQUIRE_GL();
    // Errors left by earlier tests are cleared first, so that the checks below report only what
    // this test raised.
    gltest::drainGLErrors();
    std::unordered_map<std::string, bool> built;  // vertex + fragment text -> linked
    SeededBytes bytes(20261217);
    int passes = 0, failures = 0;
    for (int i = 0; i < 3000; ++i) {
        GameShader shader = randomshader::shader(bytes);
        ProgramVariant variant;
        // The variant follows the shader's own flags, so fog and sky code is generated for the
        // shaders that ask for it.
        variant.fogged = shader.fog;
        variant.sky = shader.sky;
        // The range expression is evaluated once, so one random bit picks the planning mode for
        // all passes of this shader.
        for (const ShaderPass& pass : planShaderPasses(shader, bytes.next() & 1)) {
            ++passes;
            GeneratedProgram program = generatePassProgram(shader, pass, variant);
            // The separator byte has no place in GLSL text, so two different pairs of sources
            // cannot run together into the same key.
            std::string key = program.vertexSource + '\x01' + program.fragmentSource;
            // Texts seen before are not built again, whether they linked or not, so failures
            // counts distinct programs rather than passes.
            if (built.count(key)) continue;
            std::string log;
            GLuint handle = buildProgram(program, &log);
            built[key] = handle != 0;
            // Every failure is counted, but only the first three print their sources, which keeps
            // the output readable when one fault breaks many programs.
            if (!handle && ++failures <= 3)
                ADD_FAILURE() << log << "\n--- vertex\n" << program.vertexSource << "--- fragment\n"
                              << program.fragmentSource;
            if (handle) glDeleteProgram(handle);
            ASSERT_EQ(gltest::drainGLErrors(), 0) << program.fragmentSource;
        }
    }
    EXPECT_EQ(failures, 0);
    // The table must have exercised sharing and a good spread of texts.
    EXPECT_LT(built.size(), static_cast<size_t>(passes));
    EXPECT_GT(built.size(), 500u);
}

// Draws one pass of a shader over a small RGBA8 framebuffer from flat
// textures and reads the centre pixel back.
class ReadBack {
public:
    // An even size has no pixel at the exact middle; the one read back is (8, 8), whose centre
    // lies slightly up and right of the origin.
    static constexpr int kSize = 16;

    // Leaves the new framebuffer bound, and draw relies on that for its clear, its quad and its
    // read. False means that the driver cannot render to this attachment.
    bool begin() {
        glGenFramebuffers(1, &fbo_);
        glGenTextures(1, &target_);
        glBindTexture(GL_TEXTURE_2D, target_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    ~ReadBack() {
        // Rebinding the default framebuffer first leaves later tests drawing to the window. The
        // context must still be current when this destructor runs.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (target_) glDeleteTextures(1, &target_);
        for (GLuint t : textures_) glDeleteTextures(1, &t);
    }

    // Makes a 1 x 1 texture, so whatever coordinates a shader computes, it samples the same
    // colour. The texture is left bound to the active unit, so callers select the unit first. It
    // is deleted with this object, which must therefore outlive the draw.
    GLuint flatTexture(const uint8_t rgba[4]) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        // The default minifying filter needs mipmaps. With only level 0 uploaded the texture would
        // count as incomplete and would not sample properly.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        textures_.push_back(t);
        return t;
    }

    // The pixel's world position: the quad spans -1..1 at z = 0 under
    // identity matrices.
    static Vec3 centrePosition() {
        // For 16 pixels this is 8.5 / 16 * 2 - 1 = 0.0625 on both axes.
        float c = (kSize / 2 + 0.5f) / kSize * 2.0f - 1.0f;
        return Vec3(c, c, 0.0f);
    }

    std::array<uint8_t, 4> draw(GLuint program, const uint8_t clear[4], const uint8_t vertex[4]) {
        glViewport(0, 0, kSize, kSize);
        // With depth testing and blending off, the program's output is stored as it is. Blending
        // between stages has to happen inside the shader.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        // This colour is what remains in the pixel if the fragment is discarded.
        glClearColor(clear[0] / 255.0f, clear[1] / 255.0f, clear[2] / 255.0f, clear[3] / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glUseProgram(program);
        // Colour and normal are set once and hold for all four corners, so interpolation cannot
        // alter them.
        glColor4ub(vertex[0], vertex[1], vertex[2], vertex[3]);
        glNormal3f(0.0f, 0.0f, 1.0f);
        glBegin(GL_QUADS);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            // Unit 0 coordinates run from 0 to 1 over the quad and unit 1 coordinates from 0 to
            // 0.5.
            glMultiTexCoord2f(GL_TEXTURE0, (c[0] + 1) / 2, (c[1] + 1) / 2);
            glMultiTexCoord2f(GL_TEXTURE1, (c[0] + 1) / 4, (c[1] + 1) / 4);
            glVertex3f(c[0], c[1], 0.0f);
        }
        glEnd();
        // A program that is still current would only be marked by glDeleteProgram. Unbinding it
        // here lets the caller's delete take effect at once.
        glUseProgram(0);
        std::array<uint8_t, 4> px{};
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

private:
    GLuint fbo_ = 0;
    GLuint target_ = 0;
    std::vector<GLuint> textures_;
};

// The program must be current, since glUniform calls write to the current one. If the linker
// dropped an unused uniform, its location is -1 and GL ignores the write without an error.
void setUniform(GLuint program, const ShaderUniform& u) {
    GLint at = glGetUniformLocation(program, u.name.c_str());
    switch (u.components) {
        case 1:
            glUniform1fv(at, 1, u.values);
            break;
        case 2:
            glUniform2fv(at, 1, u.values);
            break;
        case 3:
            glUniform3fv(at, 1, u.values);
            break;
        default:
            glUniform4fv(at, 1, u.values);
            break;
    }
}

Wave makeWave(WaveFunc f, float base, float amp, float phase, float freq) {
    Wave w;
    w.func = f;
    w.base = base;
    w.amp = amp;
    w.phase = phase;
    w.freq = freq;
    return w;
}

ShaderStage stageOf(StageImage source, BlendFactor src = BlendFactor::One, BlendFactor dst = BlendFactor::Zero) {
    ShaderStage s;
    s.source = source;
    // One and Zero keep the incoming colour and drop what was there, which is plain replacement,
    // so that pair does not count as blending.
    s.blends = !(src == BlendFactor::One && dst == BlendFactor::Zero);
    s.blendSrc = src;
    s.blendDst = dst;
    return s;
}

// One shader to draw and the inputs for both sides. texels is indexed by stage number, so even a
// stage that uses a white image needs an entry.
struct ReadBackCase {
    const char* what;
    std::vector<ShaderStage> stages;
    std::vector<std::array<uint8_t, 4>> texels;  // one per stage (the lightmap's for $lightmap)
    ProgramVariant variant;
    std::array<uint8_t, 4> farBox;  // every face, for the sky variant
};

std::vector<ReadBackCase> readBackCases() {
    using B = BlendFactor;
    std::vector<ReadBackCase> cases;
    // DstColor with Zero multiplies the incoming colour by the one already there: red 60 under a
    // texel of 128 comes to 60 * 128 / 255, about 30.
    cases.push_back({"lightmap times image",
                     {stageOf(StageImage::Lightmap), stageOf(StageImage::Image, B::DstColor, B::Zero)},
                     {{{60, 200, 100, 255}}, {{128, 255, 64, 255}}},
                     {},
                     {}});
    {
        ShaderStage a = stageOf(StageImage::Image);
        a.rgbGen = ColourGen::Wave;
        a.rgbWave = makeWave(WaveFunc::Sin, 0.5f, 0.4f, 0.1f, 1.3f);
        // The alpha wave becomes visible through this stage's blend: source alpha weights the new
        // colour against the old one, so a wrong wave value shifts red, green and blue.
        ShaderStage b = stageOf(StageImage::Image, B::SrcAlpha, B::OneMinusSrcAlpha);
        b.alphaGen = AlphaGen::Wave;
        b.alphaWave = makeWave(WaveFunc::Triangle, 0.3f, 0.5f, 0.2f, 0.7f);
        ShaderStage c = stageOf(StageImage::Image, B::One, B::One);
        c.rgbGen = ColourGen::Wave;
        c.rgbWave = makeWave(WaveFunc::Noise, 0.2f, 0.3f, 0.6f, 2.1f);
        cases.push_back({"sin, triangle and noise waves", {a, b, c},
                         {{{200, 100, 50, 255}}, {{10, 240, 90, 255}}, {{70, 70, 200, 255}}}, {}, {}});
    }
    {
        ShaderStage a = stageOf(StageImage::Image);
        a.rgbGen = ColourGen::Vertex;
        a.alphaGen = AlphaGen::Vertex;
        ShaderStage b = stageOf(StageImage::Image, B::OneMinusDstColor, B::SrcAlpha);
        // This blend scales the colour already present by source alpha, so the constant 0.6
        // decides how much of the first stage survives.
        b.rgbGen = ColourGen::OneMinusVertex;
        b.alphaGen = AlphaGen::Const;
        b.alphaConst = 0.6f;
        ShaderStage c = stageOf(StageImage::Image, B::DstAlpha, B::OneMinusDstAlpha);
        c.rgbGen = ColourGen::Const;
        // The blue constant lies above 1 on purpose of coverage: both sides must treat it alike.
        // With a blue texel of 40, an unclamped constant gives 60 and a clamped one 40, well
        // outside the tolerance before blending.
        c.rgbConst[0] = 0.9f, c.rgbConst[1] = 0.2f, c.rgbConst[2] = 1.5f;
        c.alphaGen = AlphaGen::OneMinusVertex;
        ShaderStage d = stageOf(StageImage::White, B::SrcAlphaSaturate, B::OneMinusSrcColor);
        d.rgbGen = ColourGen::Wave;
        d.rgbWave = makeWave(WaveFunc::Square, 0.1f, 0.3f, 0.0f, 0.4f);
        d.alphaGen = AlphaGen::Wave;
        d.alphaWave = makeWave(WaveFunc::Sawtooth, 0.1f, 0.5f, 0.3f, 0.9f);
        cases.push_back({"vertex colours, constants and more factor pairs", {a, b, c, d},
                         {{{220, 180, 90, 200}}, {{100, 100, 100, 255}}, {{255, 128, 40, 120}}, {{0, 0, 0, 0}}},
                         {}, {}});
    }
    {
        // The texel alphas pick the outcomes: 100 is below 128 and fails the second stage's test,
        // while 60 passes the third's. If the failing stage were added anyway, its white would
        // saturate every channel.
        ShaderStage a = stageOf(StageImage::Image);
        ShaderStage b = stageOf(StageImage::Image, B::One, B::One);
        b.alphaTest = AlphaTest::Ge128;  // fails: nothing added
        ShaderStage c = stageOf(StageImage::Image, B::SrcColor, B::DstColor);
        c.alphaTest = AlphaTest::Lt128;  // passes
        c.rgbGen = ColourGen::Wave;
        c.rgbWave = makeWave(WaveFunc::InverseSawtooth, 0.0f, 1.0f, 0.45f, 1.0f);
        cases.push_back({"alpha tests on later stages", {a, b, c},
                         {{{90, 60, 30, 255}}, {{255, 255, 255, 100}}, {{200, 150, 250, 60}}}, {}, {}});
    }
    {
        ShaderStage a = stageOf(StageImage::Image);
        // Texel alpha 0 is not greater than 0. A first stage that fails drops the whole fragment,
        // so the white stage after it must not show, and the clear colour is expected.
        a.alphaTest = AlphaTest::Gt0;
        cases.push_back({"first stage failing its alpha test discards", {a, stageOf(StageImage::White)},
                         {{{255, 0, 0, 0}}, {{0, 0, 0, 255}}}, {}, {}});
    }
    {
        ProgramVariant sky;
        sky.sky = true;
        // Sky layers start from the far box colour instead of black. Red goes from 30 to 30 + 40 =
        // 70 here; the next layer, with alpha 100 / 255, mixes it with 200 to about 121.
        ShaderStage a = stageOf(StageImage::Image, B::One, B::One);
        ShaderStage b = stageOf(StageImage::Image, B::SrcAlpha, B::OneMinusSrcAlpha);
        TexMod m;
        m.kind = TexModKind::Scroll;
        // Scrolling cannot change the colour of a flat texture. The modifier is here so that its
        // generated code is compiled and run as well.
        m.values[0] = 0.1f;
        b.tcMods.push_back(m);
        cases.push_back({"sky layers over the far box", {a, b}, {{{40, 20, 10, 255}}, {{200, 220, 240, 100}}}, sky,
                         {{30, 60, 120, 255}}});
    }
    return cases;
}

TEST(ShaderProgramGL, OnePassReadBackMatchesTheCpuFold) {
    REQUIRE_GL();
    gltest::drainGLErrors();
    const float time = 0.37f;
    // No other input uses this colour, so an undrawn pixel is easy to tell from a drawn one.
    const uint8_t clear[4] = {11, 22, 33, 255};
    const uint8_t vertex[4] = {200, 120, 40, 160};
    const Vec3 eye(0.0f, 0.0f, 5.0f);
    for (const ReadBackCase& c : readBackCases()) {
        SCOPED_TRACE(c.what);
        ReadBack rb;
        ASSERT_TRUE(rb.begin());
        GameShader shader;
        shader.stages = c.stages;
        shader.sky = c.variant.sky;
        if (c.variant.sky) shader.farBox = "env/flat";
        std::vector<ShaderPass> passes = planShaderPasses(shader, false);
        // The case must fit in one pass. Several passes would need framebuffer blending between
        // draws, which ReadBack turns off.
        ASSERT_EQ(passes.size(), 1u);
        GeneratedProgram source = generatePassProgram(shader, passes[0], c.variant);
        std::string log;
        GLuint program = buildProgram(source, &log);
        ASSERT_NE(program, 0u) << log << source.fragmentSource;
        glUseProgram(program);
        glUniform1f(glGetUniformLocation(program, "time"), time);
        glUniform3f(glGetUniformLocation(program, "eye"), eye.x, eye.y, eye.z);
        for (const ShaderUniform& u : passUniforms(shader, passes[0], c.variant)) setUniform(program, u);
        int unit = 0;
        std::vector<Colour> texels;
        for (size_t k = 0; k < c.stages.size(); ++k) {
            const auto& t = c.texels[k];
            texels.push_back(Colour{t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f, t[3] / 255.0f});
            // The unit is selected before flatTexture runs, because that call binds the new
            // texture to whichever unit is active.
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, rb.flatTexture(t.data()));
            // Sampler names follow the stage index, except that a lightmap stage reads from the
            // one called lightmap.
            std::string sampler = c.stages[k].source == StageImage::Lightmap ? "lightmap" : "stage" + std::to_string(k);
            glUniform1i(glGetUniformLocation(program, sampler.c_str()), unit++);
        }
        Colour start{0.0f, 0.0f, 0.0f, 1.0f};
        if (c.variant.sky) {
            // All six faces get the same colour, so the result does not depend on which face the
            // view direction hits. They take the units after the stages: two layers use 0 and 1,
            // and the faces 2 to 7.
            for (const char* face : {"skyRt", "skyLf", "skyBk", "skyFt", "skyUp", "skyDn"}) {
                glActiveTexture(GL_TEXTURE0 + unit);
                glBindTexture(GL_TEXTURE_2D, rb.flatTexture(c.farBox.data()));
                glUniform1i(glGetUniformLocation(program, face), unit++);
            }
            start = Colour{c.farBox[0] / 255.0f, c.farBox[1] / 255.0f, c.farBox[2] / 255.0f, c.farBox[3] / 255.0f};
        }
        glActiveTexture(GL_TEXTURE0);
        std::array<uint8_t, 4> px = rb.draw(program, clear, vertex);
        glDeleteProgram(program);
        EXPECT_EQ(gltest::drainGLErrors(), 0);

        Colour vc{vertex[0] / 255.0f, vertex[1] / 255.0f, vertex[2] / 255.0f, vertex[3] / 255.0f};
        // The CPU fold gets the same texels, vertex colour, time and starting colour as the
        // program, so a difference comes from the generated code or from rounding.
        FoldResult cpu = foldStages(shader, 0, static_cast<int>(c.stages.size()), texels.data(),
                                    static_cast<int>(texels.size()), vc, time, c.variant.sky, start);
        float expected[4] = {cpu.colour.r, cpu.colour.g, cpu.colour.b, cpu.colour.a};
        // A discarded fragment writes nothing, so the framebuffer still holds the clear colour.
        if (cpu.discarded)
            for (int i = 0; i < 4; ++i) expected[i] = clear[i] / 255.0f;
        // Two steps of an 8-bit channel are allowed for rounding and for the GPU's arithmetic.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(px[i] / 255.0f, expected[i], 2.0f / 255.0f) << "channel " << i;
    }
}

TEST(ShaderProgramGL, FogReadBackMatchesTheCpuDistance) {
    REQUIRE_GL();
    gltest::drainGLErrors();
    ReadBack rb;
    ASSERT_TRUE(rb.begin());
    GameShader shader;
    shader.stages = {stageOf(StageImage::Image)};
    ProgramVariant fogged;
    fogged.fogged = true;
    ShaderPass pass = planShaderPasses(shader, false)[0];
    GeneratedProgram source = generatePassProgram(shader, pass, fogged);
    std::string log;
    GLuint program = buildProgram(source, &log);
    ASSERT_NE(program, 0u) << log;
    const Vec3 eye(0.3f, -0.2f, 5.0f);
    // The slab -1 <= z <= 2 cut at x <= 0.8: the ray from the eye to the
    // pixel enters it at z = 2.
    const float planes[3][4] = {{0, 0, 1, 2}, {0, 0, -1, 1}, {1, 0, 0, 0.8f}};
    // The fourth value is not an opacity: it is the distance parameter handed to fogFactor below.
    const float fogColour[4] = {0.9f, 0.1f, 0.5f, 3.0f};
    const uint8_t texel[4] = {20, 200, 100, 255};
    glUseProgram(program);
    glUniform3f(glGetUniformLocation(program, "eye"), eye.x, eye.y, eye.z);
    glUniform4fv(glGetUniformLocation(program, "fogPlanes"), 3, &planes[0][0]);
    glUniform1i(glGetUniformLocation(program, "fogPlaneCount"), 3);
    glUniform4fv(glGetUniformLocation(program, "fogColour"), 1, fogColour);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, rb.flatTexture(texel));
    glUniform1i(glGetUniformLocation(program, "stage0"), 0);
    const uint8_t clear[4] = {0, 0, 0, 255};
    const uint8_t white[4] = {255, 255, 255, 255};
    std::array<uint8_t, 4> px = rb.draw(program, clear, white);
    glDeleteProgram(program);
    EXPECT_EQ(gltest::drainGLErrors(), 0);

    float f = fogFactor(planes, 3, eye, ReadBack::centrePosition(), fogColour[3]);
    // These bounds keep the comparison meaningful. A factor near 0 would pass with no fog drawn,
    // and a factor of 1 would hide the texture.
    EXPECT_GT(f, 0.3f);
    EXPECT_LT(f, 1.0f);
    for (int i = 0; i < 3; ++i) {
        // Moves from the texel towards the fog colour by f. Red, for example, goes from 20 / 255,
        // about 0.08, towards 0.9. Alpha is not compared.
        float expected = texel[i] / 255.0f + (fogColour[i] - texel[i] / 255.0f) * f;
        EXPECT_NEAR(px[i] / 255.0f, expected, 2.0f / 255.0f) << "channel " << i;
    }
}

}  // namespace
