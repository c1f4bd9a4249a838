/*
 * Checks how a GameShader becomes drawing passes, program text and uniform values.
 * planShaderPasses groups stages into ShaderPass ranges; generatePassProgram and passUniforms then
 * turn one such pass into sources and numbers, and agree only when given the same shader, pass and
 * variant. The tests build stages with stageOf or draw whole shaders from seeded bytes. The rule
 * behind most of them is that structure belongs in the text and numbers in uniforms, so shaders
 * differing only in numbers share their text.
 */
#include "gameshaders/shaderprogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>

#include "randomshader.h"

namespace {

using B = BlendFactor;

// The blends flag follows from the factors: the default One, Zero replaces the target and leaves
// it false, while DstColor, Zero sets it. A test that needs the flag to disagree with the factors
// sets it afterwards.
ShaderStage stageOf(StageImage source, B src = B::One, B dst = B::Zero) {
    ShaderStage s;
    s.source = source;
    s.blends = !(src == B::One && dst == B::Zero);
    s.blendSrc = src;
    s.blendDst = dst;
    return s;
}

// Writes first stage plus stage count, then only what departs from a plain opaque pass: stage 1
// alone with DstColor, Zero and no depth write reads "[1+1 blend 4,0 nowrite]". Factors appear as
// enum integers, so reordering BlendFactor changes the expected strings.
std::string describe(const std::vector<ShaderPass>& passes) {
    std::string d;
    for (const ShaderPass& p : passes) {
        d += "[" + std::to_string(p.firstStage) + "+" + std::to_string(p.stageCount);
        if (p.blends)
            d += " blend " + std::to_string(static_cast<int>(p.blendSrc)) + "," +
                 std::to_string(static_cast<int>(p.blendDst));
        if (p.depthEqual) d += " equal";
        if (!p.depthWrite) d += " nowrite";
        d += "]";
    }
    return d;
}

// A first stage that replaces the target lets the later ones fold into its pass, so {opaque,
// filter, add} gives one pass of three. When the first stage blends, or multipass is asked for,
// each stage gets a pass with its own blend and depth state. Sky stays a single pass in both
// cases.
TEST(ShaderPasses, Plan) {
    ShaderStage opaque = stageOf(StageImage::Image);
    ShaderStage filter = stageOf(StageImage::Image, B::DstColor, B::Zero);
    ShaderStage add = stageOf(StageImage::Image, B::One, B::One);
    ShaderStage addWritingDepth = add;
    addWritingDepth.depthWrite = true;
    ShaderStage explicitOpaque = opaque;
    // Folding has to go by the factors here: the flag says blending, yet One, Zero still replaces
    // the target.
    explicitOpaque.blends = true;  // GL_ONE GL_ZERO written out
    ShaderStage equalDepth = filter;
    equalDepth.depthEqual = true;
    ShaderStage opaqueEqual = opaque;
    opaqueEqual.depthEqual = true;
    const struct {
        const char* what;
        std::vector<ShaderStage> stages;
        bool multipass, sky;
        std::string farBox;
        std::string expected;
    } cases[] = {
        {"no stages", {}, false, false, "", ""},
        {"opaque first stage folds", {opaque, filter, add}, false, false, "", "[0+3]"},
        {"GL_ONE GL_ZERO is opaque", {explicitOpaque, add}, false, false, "", "[0+2]"},
        {"opaque first keeps its depth test", {opaqueEqual, add}, false, false, "", "[0+2 equal]"},
        {"blending first stage: a pass each", {add, filter}, false, false, "",
         "[0+1 blend 1,1 nowrite][1+1 blend 4,0 nowrite]"},
        {"depthWrite and depthFunc per pass", {addWritingDepth, equalDepth, opaque}, false, false, "",
         "[0+1 blend 1,1][1+1 blend 4,0 equal nowrite][2+1]"},
        {"multipass splits an opaque shader", {opaque, filter}, true, false, "", "[0+1][1+1 blend 4,0 nowrite]"},
        {"sky is one pass even when blending", {add, add}, true, true, "", "[0+2]"},
        {"sky with a far box and no stages", {}, false, true, "env/x", "[0+0]"},
        {"sky without stages or box", {}, false, true, "", ""},
    };
    for (const auto& c : cases) {
        GameShader g;
        g.stages = c.stages;
        g.sky = c.sky;
        g.farBox = c.farBox;
        EXPECT_EQ(describe(planShaderPasses(g, c.multipass)), c.expected) << c.what;
    }

    GameShader many;
    // Additive stages do not fold, so each would be a pass; the five beyond kMaxShaderStages must
    // be left out of the plan.
    many.stages.assign(kMaxShaderStages + 5, add);
    EXPECT_EQ(planShaderPasses(many, false).size(), kMaxShaderStages);
}

// Later stages may blend, and may test depth for equality, as long as the first is opaque with the
// default depth test. An alpha test on the first or a later stage, polygon offset, nodraw or an
// empty shader that is not sky turns the answer false.
TEST(ShaderPasses, OrderFree) {
    ShaderStage opaque = stageOf(StageImage::Image);
    ShaderStage filter = stageOf(StageImage::Lightmap, B::DstColor, B::Zero);
    ShaderStage add = stageOf(StageImage::Image, B::One, B::One);
    ShaderStage grate = opaque;
    grate.alphaTest = AlphaTest::Ge128;
    ShaderStage laterTest = filter;
    laterTest.alphaTest = AlphaTest::Gt0;
    ShaderStage opaqueEqual = opaque;
    opaqueEqual.depthEqual = true;
    ShaderStage filterEqual = filter;
    filterEqual.depthEqual = true;
    const struct {
        const char* what;
        std::vector<ShaderStage> stages;
        bool sky, offset, nodraw;
        std::string farBox;
        bool free;  // both folded and one pass per stage
    } cases[] = {
        {"opaque then lightmap", {opaque, filterEqual}, false, false, false, "", true},
        {"later stages blend at lequal", {opaque, filter, add}, false, false, false, "", true},
        {"blended first stage", {add, filter}, false, false, false, "", false},
        {"alpha-tested first stage", {grate, filter}, false, false, false, "", false},
        {"alpha-tested later stage", {opaque, laterTest}, false, false, false, "", false},
        {"first stage depthFunc equal", {opaqueEqual}, false, false, false, "", false},
        {"polygon offset", {opaque}, false, true, false, "", false},
        {"nodraw", {opaque}, false, false, true, "", false},
        {"no stages", {}, false, false, false, "", false},
        {"sky, blended clouds over a far box", {add, add}, true, false, false, "env/x", true},
        {"sky with a far box only", {}, true, false, false, "env/x", true},
    };
    for (const auto& c : cases) {
        GameShader g;
        g.stages = c.stages;
        g.sky = c.sky;
        g.polygonOffset = c.offset;
        g.nodraw = c.nodraw;
        g.farBox = c.farBox;
        // The answer must not depend on how the stages are split, so both values of multipass are
        // held to one expectation.
        EXPECT_EQ(passesOrderFree(g, false), c.free) << c.what << ", folded";
        EXPECT_EQ(passesOrderFree(g, true), c.free) << c.what << ", one pass per stage";
    }
}

// A shader that touches much of the generator: waves, coordinates, blends.
GameShader richShader() {
    GameShader g;
    ShaderStage a = stageOf(StageImage::Image);
    a.tcGen = TexGen::Vector;
    a.tcGenVectors[0][0] = 0.01f;
    TexMod m;
    m.kind = TexModKind::Rotate;
    m.values[0] = 30;
    a.tcMods.push_back(m);
    // The second modifier is a copy with another kind, so it keeps values[0] at 30. Because the
    // kinds differ, swapping the two is a structural change, which the "tcMod order" case relies
    // on.
    m.kind = TexModKind::Transform;
    a.tcMods.push_back(m);
    a.rgbGen = ColourGen::Wave;
    a.rgbWave.func = WaveFunc::Triangle;
    a.rgbWave.amp = 0.5f;
    ShaderStage b = stageOf(StageImage::Lightmap, B::DstColor, B::Zero);
    b.alphaGen = AlphaGen::Const;
    b.alphaConst = 0.5f;
    b.alphaTest = AlphaTest::Ge128;
    g.stages = {a, b};
    Deform d;
    d.kind = DeformKind::Move;
    d.move[2] = 4;
    g.deforms.push_back(d);
    return g;
}

// EXPECT_FALSE records a failure but carries on, so an empty plan is handled again before
// passes[0] is touched. Only the first pass is generated, which covers the whole of richShader
// because its opaque first stage makes it fold.
GeneratedProgram generateFirst(const GameShader& g, ProgramVariant v = ProgramVariant()) {
    std::vector<ShaderPass> passes = planShaderPasses(g, false);
    EXPECT_FALSE(passes.empty());
    return passes.empty() ? GeneratedProgram() : generatePassProgram(g, passes[0], v);
}

// The edits to b touch numbers and the name, but no kind, wave function or stage count. Both
// sources must therefore stay identical, and the differences may show only in the uniform values.
TEST(ShaderProgramText, ShadersDifferingOnlyInNumbersShareTheText) {
    GameShader a = richShader();
    GameShader b = richShader();
    b.name = "other";
    b.stages[0].tcGenVectors[1][2] = 7;
    b.stages[0].tcMods[0].values[0] = -90;
    b.stages[0].rgbWave.base = 0.3f;
    b.stages[0].rgbWave.freq = 2;
    b.stages[1].alphaConst = 0.9f;
    b.deforms[0].move[0] = 1;
    b.cloudHeight = 300;
    GeneratedProgram pa = generateFirst(a), pb = generateFirst(b);
    EXPECT_EQ(pa.vertexSource, pb.vertexSource);
    EXPECT_EQ(pa.fragmentSource, pb.fragmentSource);

    ShaderPass pass = planShaderPasses(a, false)[0];
    std::vector<ShaderUniform> ua = passUniforms(a, pass, ProgramVariant());
    std::vector<ShaderUniform> ub = passUniforms(b, pass, ProgramVariant());
    ASSERT_EQ(ua.size(), ub.size());
    int differing = 0;
    for (size_t i = 0; i < ua.size(); ++i) {
        EXPECT_EQ(ua[i].name, ub[i].name);
        // All four slots are compared whatever the component count, so unused slots must match
        // too. Each unequal slot adds one: a tcGen vector entry, the rotation, wave base, wave
        // frequency, the constant alpha and a move entry make six.
        for (int k = 0; k < 4; ++k) differing += ua[i].values[k] != ub[i].values[k];
    }
    EXPECT_EQ(differing, 6);  // every number changed except cloudHeight, which no plain pass reads
}

// The texts are collected in one set, so a change must give a text unlike the reference and unlike
// each change tried before it. A fresh shader and variant per entry keeps the edits from piling
// up.
TEST(ShaderProgramText, EachStructuralChangeChangesTheText) {
    const std::vector<std::pair<const char*, std::function<void(GameShader&, ProgramVariant&)>>> changes = {
        {"wave function", [](GameShader& g, ProgramVariant&) { g.stages[0].rgbWave.func = WaveFunc::Noise; }},
        {"rgbGen", [](GameShader& g, ProgramVariant&) { g.stages[0].rgbGen = ColourGen::Vertex; }},
        {"alphaGen", [](GameShader& g, ProgramVariant&) { g.stages[1].alphaGen = AlphaGen::OneMinusVertex; }},
        {"tcGen", [](GameShader& g, ProgramVariant&) { g.stages[0].tcGen = TexGen::Environment; }},
        {"tcMod kind", [](GameShader& g, ProgramVariant&) { g.stages[0].tcMods[1].kind = TexModKind::Turb; }},
        {"tcMod order",
         [](GameShader& g, ProgramVariant&) { std::swap(g.stages[0].tcMods[0], g.stages[0].tcMods[1]); }},
        {"one more tcMod",
         [](GameShader& g, ProgramVariant&) { g.stages[0].tcMods.push_back(g.stages[0].tcMods[0]); }},
        {"blend factor", [](GameShader& g, ProgramVariant&) { g.stages[1].blendDst = B::SrcColor; }},
        {"alpha test", [](GameShader& g, ProgramVariant&) { g.stages[1].alphaTest = AlphaTest::Lt128; }},
        {"image source", [](GameShader& g, ProgramVariant&) { g.stages[1].source = StageImage::Image; }},
        {"white stage", [](GameShader& g, ProgramVariant&) { g.stages[1].source = StageImage::White; }},
        {"one more stage", [](GameShader& g, ProgramVariant&) { g.stages.push_back(g.stages[1]); }},
        {"deform kind", [](GameShader& g, ProgramVariant&) { g.deforms[0].kind = DeformKind::Autosprite; }},
        {"deform wave", [](GameShader& g, ProgramVariant&) { g.deforms[0].wave.func = WaveFunc::Square; }},
        {"fogged", [](GameShader&, ProgramVariant& v) { v.fogged = true; }},
        {"sky", [](GameShader&, ProgramVariant& v) { v.sky = true; }},
        {"sky with a box",
         [](GameShader& g, ProgramVariant& v) {
             // Only the variant's sky is set; g.sky stays false, so planning still takes the
             // ordinary fold. The box alone must make this text differ from the "sky" entry.
             v.sky = true;
             g.farBox = "env/x";
         }},
    };
    GameShader base = richShader();
    GeneratedProgram reference = generateFirst(base);
    std::set<std::string> seen = {reference.vertexSource + reference.fragmentSource};
    for (const auto& change : changes) {
        GameShader g = richShader();
        ProgramVariant v;
        change.second(g, v);
        GeneratedProgram p = generateFirst(g, v);
        EXPECT_TRUE(seen.insert(p.vertexSource + p.fragmentSource).second) << change.first;
    }
}

// The names a program may read that the caller, not passUniforms, provides.
bool callerProvided(const std::string& name) {
    static const std::set<std::string> names = {"time",     "eye",          "lightmap",  "fogPlanes", "fogPlaneCount",
                                                "fogColour", "skyRt",       "skyLf",     "skyBk",     "skyFt",
                                                "skyUp",     "skyDn"};
    if (names.count(name)) return true;
    // Also accepted is the word stage followed by digits alone: "stage12" passes, "stage" fails
    // the length test, and "stage1x" fails because a non-digit is found at index 6.
    return name.size() > 5 && name.compare(0, 5, "stage") == 0 &&
           name.find_first_not_of("0123456789", 5) == std::string::npos;
}

// The names after "uniform TYPE " in a text.
std::set<std::string> declaredUniforms(const std::string& text) {
    std::set<std::string> names;
    for (size_t at = text.find("uniform "); at != std::string::npos; at = text.find("uniform ", at + 1)) {
        // Skips the 8 characters of "uniform " and then the type. In "uniform vec3 eye;" this
        // finds the space at 12, the name ends at the semicolon at 16, and substr(13, 3) gives
        // "eye".
        size_t name = text.find(' ', at + 8);
        if (name == std::string::npos) break;
        size_t end = text.find_first_of(" ;[", name + 1);
        names.insert(text.substr(name + 1, end - name - 1));
    }
    return names;
}

// Byte source for randomshader::shader. The standard fixes the output of mt19937 for a given seed,
// so the same bytes come on every run and platform.
struct SeededBytes {
    std::mt19937 rng;
    explicit SeededBytes(uint32_t seed) : rng(seed) {}
    uint8_t next() { return static_cast<uint8_t>(rng() & 0xff); }
};

// Checks both directions: each uniform value needs a declaration, and each declaration needs a
// value or a place in callerProvided. Text and values come from separate functions, so a condition
// changed in only one of them shows up here.
TEST(ShaderProgramText, DeclaredUniformsAreExactlyThePassUniformsAndTheCallers) {
    SeededBytes bytes(7);
    for (int i = 0; i < 400; ++i) {
        GameShader g = randomshader::shader(bytes);
        ProgramVariant v;
        v.fogged = bytes.next() & 1;
        v.sky = g.sky;
        for (const ShaderPass& pass : planShaderPasses(g, bytes.next() & 1)) {
            GeneratedProgram p = generatePassProgram(g, pass, v);
            std::vector<ShaderUniform> uniforms = passUniforms(g, pass, v);
            std::set<std::string> declared = declaredUniforms(p.vertexSource);
            for (const std::string& name : declaredUniforms(p.fragmentSource)) declared.insert(name);
            std::set<std::string> given;
            for (const ShaderUniform& u : uniforms) {
                EXPECT_TRUE(given.insert(u.name).second) << "twice: " << u.name;
                EXPECT_TRUE(declared.count(u.name)) << "not declared: " << u.name;
                EXPECT_GE(u.components, 1);
                EXPECT_LE(u.components, 4);
                for (float value : u.values) EXPECT_TRUE(std::isfinite(value)) << u.name;
            }
            for (const std::string& name : declared)
                EXPECT_TRUE(given.count(name) || callerProvided(name)) << "no value for " << name;
            // Stops at the first bad pass and prints its sources, instead of repeating the failure
            // over the remaining shaders.
            ASSERT_FALSE(HasFailure()) << p.vertexSource << p.fragmentSource;
        }
    }
}

// Measures one shader filled exactly to the stage, modifier and deform caps, and one holding eight
// times as many of each. The second must not come out longer, so entries past the caps may add no
// text.
TEST(ShaderProgramText, SizeIsBoundedWhateverTheShaderHolds) {
    // Everything at its most expensive, and then far past every cap.
    ShaderStage s = stageOf(StageImage::Image, B::SrcAlphaSaturate, B::OneMinusDstAlpha);
    s.tcGen = TexGen::Environment;
    s.rgbGen = ColourGen::Wave;
    s.rgbWave.func = WaveFunc::Noise;
    s.alphaGen = AlphaGen::Wave;
    s.alphaWave.func = WaveFunc::Triangle;
    s.alphaTest = AlphaTest::Ge128;
    TexMod m;
    m.kind = TexModKind::Transform;
    s.tcMods.assign(kMaxStageTexMods, m);
    m.kind = TexModKind::Stretch;
    m.wave.func = WaveFunc::Noise;
    for (size_t i = 0; i < kMaxStageTexMods; i += 2) s.tcMods[i] = m;
    Deform d;
    d.kind = DeformKind::Wave;
    d.wave.func = WaveFunc::Noise;

    GameShader capped;
    // Sky keeps the plan at one pass although the stages blend and multipass is asked for, so a
    // single program has to carry all the stages.
    capped.sky = true;
    capped.farBox = "env/x";
    capped.stages.assign(kMaxShaderStages, s);
    capped.deforms.assign(kMaxShaderDeforms, d);
    capped.deforms.back().kind = DeformKind::Autosprite2;
    GameShader over = capped;
    over.stages.assign(kMaxShaderStages * 8, s);
    for (ShaderStage& st : over.stages) st.tcMods.assign(kMaxStageTexMods * 8, m);
    over.deforms.assign(kMaxShaderDeforms * 8, d);

    ProgramVariant v;
    v.fogged = v.sky = true;
    size_t cappedSize = 0;
    // capped has to come first: it sets cappedSize, the limit that over is then held to.
    for (const GameShader* g : {&capped, &over}) {
        std::vector<ShaderPass> passes = planShaderPasses(*g, true);
        ASSERT_EQ(passes.size(), 1u);
        GeneratedProgram p = generatePassProgram(*g, passes[0], v);
        size_t size = p.vertexSource.size() + p.fragmentSource.size();
        EXPECT_LT(size, 48u * 1024u);
        EXPECT_LE(passUniforms(*g, passes[0], v).size(), 200u);
        if (g == &capped)
            cappedSize = size;
        else
            EXPECT_LE(size, cappedSize);
    }
}

TEST(ShaderProgramText, NonFiniteNumbersReadZero) {
    GameShader g;
    ShaderStage s = stageOf(StageImage::Image);
    s.rgbGen = ColourGen::Const;
    s.rgbConst[0] = std::numeric_limits<float>::quiet_NaN();
    s.rgbConst[1] = std::numeric_limits<float>::infinity();
    s.rgbConst[2] = 0.5f;
    g.stages.push_back(s);
    std::vector<ShaderUniform> u = passUniforms(g, planShaderPasses(g, false)[0], ProgramVariant());
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].name, "rgbConst0");
    EXPECT_EQ(u[0].components, 3);
    EXPECT_EQ(u[0].values[0], 0.0f);
    EXPECT_EQ(u[0].values[1], 0.0f);
    EXPECT_EQ(u[0].values[2], 0.5f);
}

}  // namespace
